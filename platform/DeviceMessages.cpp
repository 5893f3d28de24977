#include "platform/DeviceMessages.h"

#include <cerrno>

#include "engine/Translate.h"

namespace vadazu {

namespace {

const char* usualGroup(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Parport:
            return "lp";
        case DeviceKind::Serial:
            return "dialout";
        case DeviceKind::PcSpeaker:
            return "input";
    }
    return "";
}

std::string permissionFix(DeviceKind kind, const std::string& path, Syscalls& sys) {
    const std::optional<std::string> group = sys.groupOwning(path);
    if (group && *group == "root") {
        return fill(translate("vadazu",
                              "Only root may use it (its group is root): give it the group %1 "
                              "with a udev rule, then add your user to that group. vadazu never "
                              "needs root."),
                    {usualGroup(kind)});
    }
    const std::string name = group ? *group : usualGroup(kind);
    return fill(translate("vadazu",
                          "Add your user to the group %1 (sudo adduser $USER %1), then log out "
                          "and back in."),
                {name});
}

std::string missingFix(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Parport:
            return translate("vadazu",
                             "The port is not present: check the name in the settings file and "
                             "load the drivers (sudo modprobe parport_pc ppdev).");
        case DeviceKind::Serial:
            return translate("vadazu",
                             "The port is not present: plug the adapter in and check the name in "
                             "the settings file (ls /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*).");
        case DeviceKind::PcSpeaker:
            return translate("vadazu",
                             "The PC speaker is not present: load its driver (sudo modprobe "
                             "pcspkr).");
    }
    return {};
}

std::string causeFix(DeviceKind kind, const std::string& path, int error, Syscalls& sys) {
    switch (error) {
        case EACCES:
        case EPERM:
            return permissionFix(kind, path, sys);
        case ENOENT:
            return missingFix(kind);
        case ENODEV:
        case ENXIO:
        case EIO:
            return translate("vadazu",
                             "No hardware answers behind this name: check the name in the "
                             "settings file.");
        case EBUSY:
            return translate("vadazu",
                             "It is in use by another program: close that program, then start "
                             "vadazu again.");
        case ENOTTY:
        case EINVAL:
            return translate("vadazu",
                             "It is not a device of this kind: check the name in the settings "
                             "file.");
        default:
            return translate("vadazu", "Check the device and the name in the settings file.");
    }
}

}  // namespace

std::string deviceDescription(DeviceKind kind, const std::string& path) {
    switch (kind) {
        case DeviceKind::Parport:
            return fill(translate("vadazu", "the parallel port %1"), {path});
        case DeviceKind::Serial:
            return fill(translate("vadazu", "the serial port %1"), {path});
        case DeviceKind::PcSpeaker:
            return fill(translate("vadazu", "the PC speaker %1"), {path});
    }
    return path;
}

std::string openFailureMessage(DeviceKind kind, const std::string& path, int error, Syscalls& sys) {
    return fill(
        translate("vadazu", "Cannot open %1: %2. %3"),
        {deviceDescription(kind, path), errorText(error), causeFix(kind, path, error, sys)});
}

std::string lostDeviceMessage(DeviceKind kind, const std::string& path, int error) {
    switch (kind) {
        case DeviceKind::Serial:
            return fill(
                translate("vadazu",
                          "The serial port %1 stopped working (%2): the adapter was "
                          "unplugged or has failed. vadazu opens it again as soon as it is back."),
                {path, errorText(error)});
        case DeviceKind::Parport:
            return fill(
                translate("vadazu",
                          "The parallel port %1 stopped working (%2): the device was "
                          "removed or has failed. vadazu opens it again as soon as it is back."),
                {path, errorText(error)});
        case DeviceKind::PcSpeaker:
            break;
    }
    return fill(translate("vadazu",
                          "The PC speaker %1 stopped working (%2): the device was removed or "
                          "has failed. Check it, then start vadazu again."),
                {path, errorText(error)});
}

}  // namespace vadazu

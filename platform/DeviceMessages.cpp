#include "platform/DeviceMessages.h"

#include <cerrno>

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
        return "Only root may use it (its group is root): give it the group " +
               std::string(usualGroup(kind)) +
               " with a udev rule, then add your user to that group. vadazu never needs root.";
    }
    const std::string name = group ? *group : usualGroup(kind);
    return "Add your user to the group " + name + " (sudo adduser $USER " + name +
           "), then log out and back in.";
}

std::string missingFix(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Parport:
            return "The port is not present: check the name in the settings file and load the "
                   "drivers (sudo modprobe parport_pc ppdev).";
        case DeviceKind::Serial:
            return "The port is not present: plug the adapter in and check the name in the "
                   "settings file (ls /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*).";
        case DeviceKind::PcSpeaker:
            return "The PC speaker is not present: load its driver (sudo modprobe pcspkr).";
    }
    return {};
}

}  // namespace

std::string deviceDescription(DeviceKind kind, const std::string& path) {
    switch (kind) {
        case DeviceKind::Parport:
            return "the parallel port " + path;
        case DeviceKind::Serial:
            return "the serial port " + path;
        case DeviceKind::PcSpeaker:
            return "the PC speaker " + path;
    }
    return path;
}

std::string openFailureMessage(DeviceKind kind, const std::string& path, int error, Syscalls& sys) {
    std::string message =
        "Cannot open " + deviceDescription(kind, path) + ": " + errorText(error) + ". ";
    switch (error) {
        case EACCES:
        case EPERM:
            message += permissionFix(kind, path, sys);
            break;
        case ENOENT:
            message += missingFix(kind);
            break;
        case ENODEV:
        case ENXIO:
        case EIO:
            message +=
                "No hardware answers behind this name: check the name in the settings "
                "file.";
            break;
        case EBUSY:
            message +=
                "It is in use by another program: close that program, then start "
                "vadazu again.";
            break;
        case ENOTTY:
        case EINVAL:
            message += "It is not a device of this kind: check the name in the settings file.";
            break;
        default:
            message += "Check the device and the name in the settings file.";
            break;
    }
    return message;
}

std::string lostDeviceMessage(DeviceKind kind, const std::string& path, int error) {
    std::string what = deviceDescription(kind, path);
    what[0] = 'T';
    std::string cause = kind == DeviceKind::Serial ? "the adapter was unplugged or has failed"
                                                   : "the device was removed or has failed";
    return what + " stopped working (" + errorText(error) + "): " + cause +
           ". Check it, then start vadazu again.";
}

}  // namespace vadazu

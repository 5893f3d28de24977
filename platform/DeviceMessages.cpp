/*
 * Builds the user's messages for device failures from the kind's row, the errno text and a fix
 * chosen by errno. Only a failed open looks further into the system, to find which group owns the
 * device node when access was denied.
 */
#include "platform/DeviceMessages.h"

#include <cerrno>

#include "engine/Translate.h"

namespace vadazu {

namespace {

std::string permissionFix(DeviceKind kind, const std::string& path, Syscalls& sys) {
    const std::optional<std::string> group = sys.groupOwning(path);
    // Joining the root group is no advice to give, so the text names the kind's usual group, such
    // as "dialout" for a serial port, and asks for a udev rule first.
    if (group && *group == "root") {
        return fill(translate("vadazu",
                              "Only root may use it (its group is root): give it the group %1 "
                              "with a udev rule, then add your user to that group. vadazu never "
                              "needs root."),
                    {deviceKindRow(kind).usualGroup});
    }
    // The node's actual group wins, since systems differ; the usual one stands in when the lookup
    // yields nothing.
    const std::string name = group ? *group : deviceKindRow(kind).usualGroup;
    return fill(translate("vadazu",
                          "Add your user to the group %1 (sudo adduser $USER %1), then log out "
                          "and back in."),
                {name});
}

// `error` must be positive: a negated errno would match no case and get the general advice.
std::string causeFix(DeviceKind kind, const std::string& path, int error, Syscalls& sys) {
    switch (error) {
        case EACCES:
        case EPERM:
            return permissionFix(kind, path, sys);
        case ENOENT:
            // The one cause whose fix depends on the kind: a driver to load or an adapter to plug
            // in.
            return deviceKindRow(kind).missingFix();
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
    return fill(deviceKindRow(kind).description(), {path});
}

std::string openFailureMessage(DeviceKind kind, const std::string& path, int error, Syscalls& sys) {
    // For a serial port and ENOENT, %1 becomes "the serial port" with its path, %2 the error text
    // and %3 the row's missingFix.
    return fill(
        translate("vadazu", "Cannot open %1: %2. %3"),
        {deviceDescription(kind, path), errorText(error), causeFix(kind, path, error, sys)});
}

std::string lostDeviceMessage(DeviceKind kind, const std::string& path, int error) {
    // The row's text already holds the advice, so causeFix is not consulted; the path must come
    // before the cause.
    return fill(deviceKindRow(kind).lost(), {path, errorText(error)});
}

}  // namespace vadazu

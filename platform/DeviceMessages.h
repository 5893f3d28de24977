#pragma once
// Messages for devices that cannot be opened or stop working: the device, the cause, the fix.
#include <string>

#include "platform/DeviceKinds.h"
#include "platform/Syscalls.h"

namespace vadazu {

// `error` is a positive errno value. Looks up the group owning the device node for the fix.
std::string openFailureMessage(DeviceKind kind, const std::string& path, int error, Syscalls& sys);
// A device that worked and then failed (an adapter unplugged while keying).
std::string lostDeviceMessage(DeviceKind kind, const std::string& path, int error);
// "the parallel port /dev/parport0", ...
std::string deviceDescription(DeviceKind kind, const std::string& path);

}  // namespace vadazu

#pragma once
// Port devices by the names of the settings file.
#include <memory>
#include <string>

#include "engine/Port.h"
#include "engine/SimPort.h"
#include "platform/EmergencyRelease.h"
#include "platform/Syscalls.h"

namespace vadazu {

// "sim" (also an empty name), "parport:/dev/parportN" or "serial:/dev/ttyXXX"; the kind is
// matched without regard to case. Never null: a name that is none of these gives a device whose
// open() fails with a message naming it, so binding it leaves the port simulated. The real
// devices register with the process's emergency release.
std::unique_ptr<PortDevice> makePortDevice(const std::string& deviceName,
                                           std::shared_ptr<const VirtualPaddle> paddle);
// The same on given system calls; `emergency` may be null.
std::unique_ptr<PortDevice> makePortDevice(const std::string& deviceName,
                                           std::shared_ptr<const VirtualPaddle> paddle,
                                           Syscalls& sys, EmergencyRelease* emergency);

}  // namespace vadazu

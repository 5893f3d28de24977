/*
 * Runs the open and close sequence around one descriptor, where -1 in fd_ means closed. An open
 * goes through openNode(), the kind's setUp() and then registration; a node that cannot be opened
 * ends in fail(), which closes before it words the message. A repeated open() or close() changes
 * nothing on the descriptor.
 */
#include "platform/LineDevice.h"

namespace vadazu {

LineDevice::LineDevice(DeviceKind kind, std::string path, int openFlags, Syscalls& sys,
                       EmergencyRelease* emergency)
    : kind_(kind),
      path_(std::move(path)),
      openFlags_(openFlags),
      sys_(sys),
      emergency_(emergency) {}

DeviceResult LineDevice::openNode() {
    const int fd = sys_.open(path_, openFlags_);
    // A failed open comes back as a negative errno: -13 is handed on as 13.
    if (fd < 0)
        return fail(-fd);
    fd_ = fd;
    return DeviceResult::success();
}

DeviceResult LineDevice::reopen() {
    sys_.close(fd_);
    // Cleared before the new open: should that fail, fail() calls close(), which would otherwise
    // work on a descriptor number already given back.
    fd_ = -1;
    return openNode();
}

DeviceResult LineDevice::open() {
    if (fd_ >= 0)
        return DeviceResult::success();
    if (DeviceResult r = openNode(); !r.ok)
        return r;
    if (DeviceResult r = setUp(); !r.ok)
        return r;
    // After the set-up, which can fail and can change the descriptor (a shared parallel port).
    if (emergency_)
        emergencySlot_ = emergency_->add(fd_, EmergencyRelease::kindOf(kind_));
    opened();
    return DeviceResult::success();
}

void LineDevice::close() {
    closing();
    if (fd_ < 0)
        return;
    releaseLines();
    if (emergency_)
        emergency_->remove(emergencySlot_);
    emergencySlot_ = -1;
    sys_.close(fd_);
    fd_ = -1;
}

DeviceResult LineDevice::fail(int error) {
    close();
    return DeviceResult::failure(openFailureMessage(kind_, path_, error, sys_));
}

DeviceResult LineDevice::lost(int error) const {
    return DeviceResult::failure(lostDeviceMessage(kind_, path_, error));
}

}  // namespace vadazu

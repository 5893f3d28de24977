#include "platform/ParportDevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
// ppdev.h needs the ioctl macros first.
#include <linux/ppdev.h>

#include <cerrno>
#include <optional>

#include "engine/Translate.h"
#include "platform/DeviceMessages.h"

namespace vadazu {

namespace {

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

ParportDevice::ParportDevice(std::string path, Syscalls& sys, EmergencyRelease* emergency)
    : path_(std::move(path)), sys_(sys), emergency_(emergency) {}

ParportDevice::~ParportDevice() {
    close();
}

DeviceResult ParportDevice::fail(int error) {
    close();
    return DeviceResult::failure(openFailureMessage(DeviceKind::Parport, path_, error, sys_));
}

DeviceResult ParportDevice::lost(int error) {
    return DeviceResult::failure(lostDeviceMessage(DeviceKind::Parport, path_, error));
}

// The kernel's view of who holds the port now: empty when nobody does, nothing when the kernel
// does not list the port.
std::optional<std::string> ParportDevice::holder() {
    const auto slash = path_.find_last_of('/');
    const std::string port = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const std::optional<std::string> active =
        sys_.readSmallFile("/proc/sys/dev/parport/" + port + "/devices/active");
    if (!active)
        return std::nullopt;
    const std::string who = trimmed(*active);
    return who == "none" ? std::string() : who;
}

DeviceResult ParportDevice::claim() {
    // Exclusive first, so no other driver can change the lines under the transmitter.
    int r = sys_.ioctl(fd_, PPEXCL, nullptr);
    if (r < 0)
        return fail(-r);
    r = sys_.ioctl(fd_, PPCLAIM, nullptr);
    if (r == 0) {
        exclusive_ = true;
        return DeviceResult::success();
    }
    if (r != -ENXIO)
        return fail(-r);

    // Refused: another driver (a printer driver) is registered on the port. PPEXCL cannot be
    // taken back on this descriptor, so share the port on a new one. A shared claim would wait
    // for a holder to let go, so a port in use is reported instead of waited for.
    sys_.close(fd_);
    fd_ = -1;
    const int fd = sys_.open(path_, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail(-fd);
    fd_ = fd;
    const std::optional<std::string> who = holder();
    if (who && !who->empty()) {
        DeviceResult busy = fail(EBUSY);
        busy.message +=
            " " + fill(translate("vadazu", "(The kernel shows it held by %1.)"), {*who});
        return busy;
    }
    r = sys_.ioctl(fd_, PPCLAIM, nullptr);
    // The port exists (the kernel lists it) but refuses us: someone holds it exclusively.
    if (r == -ENXIO && who)
        return fail(EBUSY);
    if (r < 0)
        return fail(-r);
    exclusive_ = false;
    return DeviceResult::success();
}

DeviceResult ParportDevice::open() {
    if (fd_ >= 0)
        return DeviceResult::success();
    const int fd = sys_.open(path_, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return DeviceResult::failure(openFailureMessage(DeviceKind::Parport, path_, -fd, sys_));
    }
    fd_ = fd;
    if (DeviceResult claimed = claim(); !claimed.ok)
        return claimed;
    claimed_ = true;
    unsigned char zero = 0;
    if (const int r = sys_.ioctl(fd_, PPWDATA, &zero); r < 0)
        return fail(-r);
    if (emergency_)
        emergencySlot_ = emergency_->add(fd_, EmergencyRelease::Kind::ParportData);
    return DeviceResult::success();
}

void ParportDevice::close() {
    if (fd_ < 0)
        return;
    if (claimed_) {
        // The port's latch keeps its value after release: open the lines first.
        unsigned char zero = 0;
        sys_.ioctl(fd_, PPWDATA, &zero);
        sys_.ioctl(fd_, PPRELEASE, nullptr);
        claimed_ = false;
    }
    if (emergency_)
        emergency_->remove(emergencySlot_);
    emergencySlot_ = -1;
    sys_.close(fd_);
    fd_ = -1;
}

DeviceResult ParportDevice::writeData(std::uint8_t value) {
    if (fd_ < 0)
        return lost(EBADF);
    unsigned char byte = value;
    if (const int r = sys_.ioctl(fd_, PPWDATA, &byte); r < 0)
        return lost(-r);
    return DeviceResult::success();
}

DeviceResult ParportDevice::readData(std::uint8_t& value) {
    if (fd_ < 0)
        return lost(EBADF);
    unsigned char byte = 0;
    if (const int r = sys_.ioctl(fd_, PPRDATA, &byte); r < 0)
        return lost(-r);
    value = byte;
    return DeviceResult::success();
}

DeviceResult ParportDevice::readStatus(std::uint8_t& value) {
    if (fd_ < 0)
        return lost(EBADF);
    unsigned char raw = 0;
    if (const int r = sys_.ioctl(fd_, PPRSTATUS, &raw); r < 0)
        return lost(-r);
    value = statusFromRegister(raw);
    return DeviceResult::success();
}

}  // namespace vadazu

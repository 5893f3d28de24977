#include "platform/ParportDevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
// ppdev.h needs the ioctl macros first.
#include <linux/ppdev.h>

#include <cerrno>
#include <optional>

#include "engine/Text.h"
#include "engine/Translate.h"

namespace vadazu {

ParportDevice::ParportDevice(std::string path, Syscalls& sys, EmergencyRelease* emergency)
    : LineDevice(DeviceKind::Parport, std::move(path), O_RDWR | O_CLOEXEC, sys, emergency) {}

ParportDevice::~ParportDevice() {
    close();
}

// The kernel's view of who holds the port now: empty when nobody does, nothing when the kernel
// does not list the port.
std::optional<std::string> ParportDevice::holder() {
    const auto slash = path().find_last_of('/');
    const std::string port = slash == std::string::npos ? path() : path().substr(slash + 1);
    const std::optional<std::string> active =
        sys().readSmallFile("/proc/sys/dev/parport/" + port + "/devices/active");
    if (!active)
        return std::nullopt;
    const std::string who(trimmedBlanks(*active, " \t\r\n"));
    return who == "none" ? std::string() : who;
}

DeviceResult ParportDevice::claim() {
    // Exclusive first, so no other driver can change the lines under the transmitter.
    int r = sys().ioctl(fd(), PPEXCL, nullptr);
    if (r < 0)
        return fail(-r);
    r = sys().ioctl(fd(), PPCLAIM, nullptr);
    if (r == 0) {
        exclusive_ = true;
        return DeviceResult::success();
    }
    if (r != -ENXIO)
        return fail(-r);

    // Refused: another driver (a printer driver) is registered on the port. PPEXCL cannot be
    // taken back on this descriptor, so share the port on a new one. A shared claim would wait
    // for a holder to let go, so a port in use is reported instead of waited for.
    if (DeviceResult reopened = reopen(); !reopened.ok)
        return reopened;
    const std::optional<std::string> who = holder();
    if (who && !who->empty()) {
        DeviceResult busy = fail(EBUSY);
        busy.message +=
            " " + fill(translate("vadazu", "(The kernel shows it held by %1.)"), {*who});
        return busy;
    }
    r = sys().ioctl(fd(), PPCLAIM, nullptr);
    // The port exists (the kernel lists it) but refuses us: someone holds it exclusively.
    if (r == -ENXIO && who)
        return fail(EBUSY);
    if (r < 0)
        return fail(-r);
    exclusive_ = false;
    return DeviceResult::success();
}

DeviceResult ParportDevice::setUp() {
    if (DeviceResult claimed = claim(); !claimed.ok)
        return claimed;
    claimed_ = true;
    unsigned char zero = 0;
    if (const int r = sys().ioctl(fd(), PPWDATA, &zero); r < 0)
        return fail(-r);
    return DeviceResult::success();
}

void ParportDevice::releaseLines() {
    if (!claimed_)
        return;
    // The port's latch keeps its value after release: open the lines first.
    unsigned char zero = 0;
    sys().ioctl(fd(), PPWDATA, &zero);
    sys().ioctl(fd(), PPRELEASE, nullptr);
    claimed_ = false;
}

DeviceResult ParportDevice::writeData(std::uint8_t value) {
    if (!isOpen())
        return lost(EBADF);
    unsigned char byte = value;
    if (const int r = sys().ioctl(fd(), PPWDATA, &byte); r < 0)
        return lost(-r);
    return DeviceResult::success();
}

DeviceResult ParportDevice::readData(std::uint8_t& value) {
    if (!isOpen())
        return lost(EBADF);
    unsigned char byte = 0;
    if (const int r = sys().ioctl(fd(), PPRDATA, &byte); r < 0)
        return lost(-r);
    value = byte;
    return DeviceResult::success();
}

DeviceResult ParportDevice::readStatus(std::uint8_t& value) {
    if (!isOpen())
        return lost(EBADF);
    unsigned char raw = 0;
    if (const int r = sys().ioctl(fd(), PPRSTATUS, &raw); r < 0)
        return lost(-r);
    value = statusFromRegister(raw);
    return DeviceResult::success();
}

}  // namespace vadazu

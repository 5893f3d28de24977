#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <chrono>

namespace vadazu {

namespace {
constexpr int kKeyLine = TIOCM_DTR;
constexpr int kPttLine = TIOCM_RTS;
constexpr int kContacts = TIOCM_CTS | TIOCM_DSR;
}  // namespace

// Non-blocking: opening must not wait for a carrier that a keying cable never gives.
SerialDevice::SerialDevice(std::string path, Syscalls& sys, EmergencyRelease* emergency)
    : LineDevice(DeviceKind::Serial, std::move(path), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                 sys, emergency) {}

SerialDevice::~SerialDevice() {
    close();
}

std::uint8_t SerialDevice::statusFromLines(int lines) {
    return paddleStatus((lines & TIOCM_DSR) != 0, (lines & TIOCM_CTS) != 0);
}

DeviceResult SerialDevice::setUp() {
    int lines = kKeyLine | kPttLine;
    if (const int r = sys().ioctl(fd(), TIOCMBIC, &lines); r < 0)
        return fail(-r);
    latch_ = 0;
    // Keeps other programs from opening the port under us; root may still, so it is no error.
    sys().ioctl(fd(), TIOCEXCL, nullptr);
    // HUPCL: the kernel drops DTR and RTS when the file closes, even after SIGKILL. CLOCAL: a
    // modem-status change never hangs the port up under us.
    termios settings{};
    if (const int r = sys().getTermios(fd(), settings); r < 0)
        return fail(-r);
    if ((settings.c_cflag & (HUPCL | CLOCAL)) != (HUPCL | CLOCAL)) {
        settings.c_cflag |= HUPCL | CLOCAL;
        if (const int r = sys().setTermios(fd(), settings); r < 0)
            return fail(-r);
    }
    return DeviceResult::success();
}

void SerialDevice::opened() {
    if (wake_)
        listen(wake_);
}

void SerialDevice::listen(std::function<void()> wake) {
    stopWatching();
    wake_ = std::move(wake);
    if (!isOpen() || !wake_)
        return;
    // The lines as the keyer may have read them: any change after this wakes it.
    int lines = 0;
    if (sys().ioctl(fd(), TIOCMGET, &lines) < 0)
        return;
    stopWatch_ = false;
    watchEnded_ = false;
    watching_ = true;
    watcher_ = std::thread([this, node = fd(), last = lines & kContacts] { watch(node, last); });
}

void SerialDevice::watch(int fd, int last) {
    while (!stopWatch_.load()) {
        // A change between two waits is not seen by the next one: the lines themselves tell.
        int lines = 0;
        if (sys().ioctl(fd, TIOCMGET, &lines) < 0)
            break;
        lines &= kContacts;
        if (lines != last)
            wake_();
        last = lines;
        const int r = sys().waitModemChange(fd, kContacts);
        if (r == 0) {
            wake_();
        } else if (r != -EINTR) {
            break;  // the driver cannot wait (or the device is gone): the paddle tick polls
        }
    }
    if (!stopWatch_.load()) {
        watching_ = false;
        wake_();
    }
    watchEnded_ = true;
}

void SerialDevice::stopWatching() {
    if (!watcher_.joinable())
        return;
    stopWatch_ = true;
    // The signal may come before the wait begins; then it is sent again.
    while (!watchEnded_.load()) {
        sys().interruptWait(watcher_.native_handle());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    watcher_.join();
    watching_ = false;
}

void SerialDevice::closing() {
    stopWatching();
}

void SerialDevice::releaseLines() {
    int lines = kKeyLine | kPttLine;
    sys().ioctl(fd(), TIOCMBIC, &lines);
}

DeviceResult SerialDevice::writeData(std::uint8_t value) {
    if (!isOpen())
        return lost(EBADF);
    const int raise = ((value & 1) ? kKeyLine : 0) | ((value & 2) ? kPttLine : 0);
    int drop = (kKeyLine | kPttLine) & ~raise;
    // Dropping first: a key-up that also switches PTT never closes the key line late.
    if (drop != 0) {
        if (const int r = sys().ioctl(fd(), TIOCMBIC, &drop); r < 0)
            return lost(-r);
    }
    int up = raise;
    if (up != 0) {
        if (const int r = sys().ioctl(fd(), TIOCMBIS, &up); r < 0)
            return lost(-r);
    }
    latch_ = value;
    return DeviceResult::success();
}

DeviceResult SerialDevice::readData(std::uint8_t& value) {
    if (!isOpen())
        return lost(EBADF);
    value = latch_;
    return DeviceResult::success();
}

DeviceResult SerialDevice::readLines(int& lines) {
    if (!isOpen())
        return lost(EBADF);
    int bits = 0;
    if (const int r = sys().ioctl(fd(), TIOCMGET, &bits); r < 0)
        return lost(-r);
    lines = bits;
    return DeviceResult::success();
}

DeviceResult SerialDevice::readStatus(std::uint8_t& value) {
    int lines = 0;
    if (DeviceResult r = readLines(lines); !r.ok)
        return r;
    value = statusFromLines(lines);
    return DeviceResult::success();
}

}  // namespace vadazu

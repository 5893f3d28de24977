#include "platform/EmergencyRelease.h"

#include <signal.h>
#include <sys/ioctl.h>
// ppdev.h needs the ioctl macros first.
#include <linux/ppdev.h>

#include <cstdlib>
#include <exception>

namespace vadazu {

EmergencyRelease& EmergencyRelease::process() {
    static EmergencyRelease registry;
    return registry;
}

int EmergencyRelease::add(int fd, Kind kind) noexcept {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        int free = 0;
        // The kind claims the slot; the descriptor makes it live.
        if (s.kind.compare_exchange_strong(free, static_cast<int>(kind))) {
            s.fd.store(fd);
            return i;
        }
    }
    return -1;
}

void EmergencyRelease::remove(int slot) noexcept {
    if (slot < 0 || slot >= kSlots)
        return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.fd.store(-1);
    s.kind.store(0);
}

void EmergencyRelease::releaseAll() noexcept {
    for (Slot& s : slots_) {
        const int fd = s.fd.load();
        const int kind = s.kind.load();
        if (fd < 0)
            continue;
        if (kind == static_cast<int>(Kind::ParportData)) {
            unsigned char zero = 0;
            ::ioctl(fd, PPWDATA, &zero);
        } else if (kind == static_cast<int>(Kind::SerialLines)) {
            int lines = TIOCM_DTR | TIOCM_RTS;
            ::ioctl(fd, TIOCMBIC, &lines);
        }
    }
}

int EmergencyRelease::registered() const noexcept {
    int n = 0;
    for (const Slot& s : slots_)
        n += s.fd.load() >= 0 ? 1 : 0;
    return n;
}

namespace {

std::atomic<void (*)() noexcept> fatalExtra{nullptr};

void releaseOnFatal() noexcept {
    EmergencyRelease::process().releaseAll();
    if (auto extra = fatalExtra.load())
        extra();
}

extern "C" void onCrashSignal(int signal) {
    releaseOnFatal();
    // SA_RESETHAND restored the default action: die of the same signal, with its core dump.
    ::raise(signal);
}

}  // namespace

void installFatalReleaseHandlers(void (*extra)() noexcept) {
    fatalExtra.store(extra);
    std::set_terminate([] {
        releaseOnFatal();
        std::abort();
    });
    struct sigaction action {};
    action.sa_handler = onCrashSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signal, &action, nullptr);
}

}  // namespace vadazu

// Loaded with LD_PRELOAD into vadazu or cwdaemon: a serial device that exists only here. Opening
// $VADAZU_SHIM_DEVICE (default /dev/ttyVADAZU0) gives /dev/null; the modem-line ioctls on it
// keep the lines' state, each taking $VADAZU_SHIM_COST_US microseconds (default 0) as a USB
// adapter's control transfer does, and each is stamped into the file $VADAZU_SHIM_REQUESTS
// (bench/ShimLog.h). Each time the key line (DTR) closes, the monotonic time in ns is also
// appended to $VADAZU_SHIM_LOG. The status wait (TIOCMIWAIT) sleeps until a signal: the paddle
// contacts never change. A copy of the descriptor (dup, dup2, dup3, fcntl F_DUPFD) is the same
// device, which stays until its last copy closes; TIOCGSERIAL and TIOCSSERIAL answer as a driver
// that takes ASYNC_LOW_LATENCY.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "bench/ShimLog.h"

namespace {

using vadazu::bench::ShimLogHeader;
using vadazu::bench::ShimRequest;

// Which descriptors are the device: marked after the real call made them, cleared before the
// real close, so a number the system hands out again is never taken for the device.
constexpr int kMaxFds = 65536;
std::atomic<bool> fakeFds[kMaxFds];
std::mutex fdMutex;  // a copy's marking against a close of its original
std::atomic<int> lines{0};
std::mutex settingsMutex;
termios fakeTermios{};
serial_struct fakeSerial{};

const char* fakeDevice() {
    const char* path = std::getenv("VADAZU_SHIM_DEVICE");
    return path && *path ? path : "/dev/ttyVADAZU0";
}

std::int64_t costNs() {
    static const std::int64_t ns = [] {
        const char* us = std::getenv("VADAZU_SHIM_COST_US");
        return us ? std::atoll(us) * 1000 : 0;
    }();
    return ns;
}

std::int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

ShimLogHeader* requestLog() {
    static ShimLogHeader* const log = []() -> ShimLogHeader* {
        const char* path = std::getenv("VADAZU_SHIM_REQUESTS");
        if (!path)
            return nullptr;
        using OpenFn = int (*)(const char*, int, ...);
        const int fd = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"))(path, O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        void* p =
            mmap(nullptr, vadazu::bench::kShimLogBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<ShimLogHeader*>(p);
    }();
    return log;
}

void stampRequest(std::int64_t startNs, unsigned long request, int after) {
    ShimLogHeader* log = requestLog();
    if (!log)
        return;
    const std::uint64_t i = log->count.fetch_add(1, std::memory_order_acq_rel);
    if (i < log->capacity) {
        ShimRequest& r = vadazu::bench::shimRequests(log)[i];
        r.startNs = startNs;
        r.endNs = nowNs();
        r.request = static_cast<std::uint32_t>(request);
        r.lines = after;
    }
}

// The request's cost: the caller's thread sleeps, as in a control transfer.
void spendCost(std::int64_t startNs) {
    if (costNs() <= 0)
        return;
    const std::int64_t end = startNs + costNs();
    const timespec until{static_cast<time_t>(end / 1000000000LL),
                         static_cast<long>(end % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void stampKeyDown() {
    const char* path = std::getenv("VADAZU_SHIM_LOG");
    if (!path)
        return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(nowNs()));
    using OpenFn = int (*)(const char*, int, ...);
    const int fd = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"))(
        path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, line, static_cast<std::size_t>(n));
    ::close(fd);
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool isFake(int fd) {
    return fd >= 0 && fd < kMaxFds && fakeFds[fd].load();
}

void markFake(int fd, bool fake) {
    if (fd >= 0 && fd < kMaxFds)
        fakeFds[fd].store(fake);
}

// A copy of `fd` made by `copy` is the device when `fd` is; the target's old mark goes.
template <typename Copy>
int copyFd(int fd, int target, Copy copy) {
    const std::lock_guard lock(fdMutex);
    const bool fake = isFake(fd);
    if (target >= 0 && target != fd)
        markFake(target, false);
    const int r = copy();
    if (r >= 0 && r != fd)
        markFake(r, fake);
    return r;
}

int openFake(const char* path, int flags, mode_t mode, bool& faked) {
    faked = path && std::strcmp(path, fakeDevice()) == 0;
    if (!faked)
        return -1;
    using OpenFn = int (*)(const char*, int, ...);
    const std::lock_guard lock(fdMutex);
    const int fd = real<OpenFn>("open")("/dev/null", flags & ~O_CREAT, mode);
    markFake(fd, true);
    return fd;
}

mode_t modeOf(int flags, va_list ap) {
    return (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    bool faked = false;
    const int fd = openFake(path, flags, mode, faked);
    if (faked)
        return fd;
    using OpenFn = int (*)(const char*, int, ...);
    return real<OpenFn>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    bool faked = false;
    const int fd = openFake(path, flags, mode, faked);
    if (faked)
        return fd;
    using OpenFn = int (*)(const char*, int, ...);
    return real<OpenFn>("open64")(path, flags, mode);
}

int close(int fd) {
    using CloseFn = int (*)(int);
    if (!isFake(fd))
        return real<CloseFn>("close")(fd);
    const std::lock_guard lock(fdMutex);
    markFake(fd, false);
    return real<CloseFn>("close")(fd);
}

int dup(int fd) {
    using DupFn = int (*)(int);
    return copyFd(fd, -1, [&] { return real<DupFn>("dup")(fd); });
}

int dup2(int fd, int target) {
    using Dup2Fn = int (*)(int, int);
    return copyFd(fd, target, [&] { return real<Dup2Fn>("dup2")(fd, target); });
}

int dup3(int fd, int target, int flags) {
    using Dup3Fn = int (*)(int, int, int);
    return copyFd(fd, target, [&] { return real<Dup3Fn>("dup3")(fd, target, flags); });
}

namespace {
int fcntlVia(const char* name, int fd, int cmd, void* arg) {
    using FcntlFn = int (*)(int, int, ...);
    const FcntlFn call = real<FcntlFn>(name);
    if (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)
        return copyFd(fd, -1, [&] { return call(fd, cmd, arg); });
    return call(fd, cmd, arg);
}
}  // namespace

int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return fcntlVia("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return fcntlVia("fcntl64", fd, cmd, arg);
}

int tcgetattr(int fd, termios* t) {
    if (isFake(fd)) {
        const std::lock_guard lock(settingsMutex);
        *t = fakeTermios;
        return 0;
    }
    using GetFn = int (*)(int, termios*);
    return real<GetFn>("tcgetattr")(fd, t);
}

int tcsetattr(int fd, int when, const termios* t) {
    if (isFake(fd)) {
        const std::lock_guard lock(settingsMutex);
        fakeTermios = *t;
        return 0;
    }
    using SetFn = int (*)(int, int, const termios*);
    return real<SetFn>("tcsetattr")(fd, when, t);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (isFake(fd)) {
        if (request == TIOCMIWAIT) {
            pause();  // until the device's watcher is interrupted
            errno = EINTR;
            return -1;
        }
        if (request == TIOCGSERIAL || request == TIOCSSERIAL) {
            auto* serial = static_cast<serial_struct*>(arg);
            const std::lock_guard lock(settingsMutex);
            if (request == TIOCGSERIAL)
                *serial = fakeSerial;
            else
                fakeSerial.flags = serial->flags & ASYNC_LOW_LATENCY;
            return 0;
        }
        int* bits = static_cast<int*>(arg);
        const std::int64_t start = nowNs();
        int before = lines.load();
        int after = before;
        switch (request) {
            case TIOCMGET:
                *bits = before;
                break;
            case TIOCMSET:
                after = *bits;
                before = lines.exchange(after);
                break;
            case TIOCMBIS:
                before = lines.fetch_or(*bits);
                after = before | *bits;
                break;
            case TIOCMBIC:
                before = lines.fetch_and(~*bits);
                after = before & ~*bits;
                break;
            default:
                return 0;
        }
        spendCost(start);
        stampRequest(start, request, after);
        if (!(before & TIOCM_DTR) && (after & TIOCM_DTR))
            stampKeyDown();
        return 0;
    }
    using IoctlFn = int (*)(int, unsigned long, ...);
    return real<IoctlFn>("ioctl")(fd, request, arg);
}

}  // extern "C"

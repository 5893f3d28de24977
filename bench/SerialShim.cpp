// Loaded into cwdaemon with LD_PRELOAD: a serial device that exists only here. Opening
// /dev/ttyVADAZU0 gives /dev/null, the modem-line ioctls on it keep the lines' state, and each
// time the key line (DTR) closes, the monotonic time in ns is appended to $VADAZU_SHIM_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kFakeDevice = "/dev/ttyVADAZU0";
std::atomic<int> fakeFd{-1};
std::atomic<int> lines{0};

void stampKeyDown() {
    const char* path = std::getenv("VADAZU_SHIM_LOG");
    if (!path)
        return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld\n",
                                static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, line, static_cast<std::size_t>(n));
    ::close(fd);
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int openFake(const char* path, int flags, mode_t mode, bool& faked) {
    faked = path && std::strcmp(path, kFakeDevice) == 0;
    if (!faked)
        return -1;
    using OpenFn = int (*)(const char*, int, ...);
    const int fd = real<OpenFn>("open")("/dev/null", flags & ~O_CREAT, mode);
    fakeFd.store(fd);
    return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    bool faked = false;
    const int fd = openFake(path, flags, mode, faked);
    if (faked)
        return fd;
    using OpenFn = int (*)(const char*, int, ...);
    return real<OpenFn>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    bool faked = false;
    const int fd = openFake(path, flags, mode, faked);
    if (faked)
        return fd;
    using OpenFn = int (*)(const char*, int, ...);
    return real<OpenFn>("open64")(path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (fd >= 0 && fd == fakeFd.load()) {
        int* bits = static_cast<int*>(arg);
        const int before = lines.load();
        switch (request) {
            case TIOCMGET:
                *bits = before;
                return 0;
            case TIOCMSET:
                lines.store(*bits);
                break;
            case TIOCMBIS:
                lines.store(before | *bits);
                break;
            case TIOCMBIC:
                lines.store(before & ~*bits);
                break;
            default:
                return 0;
        }
        if (!(before & TIOCM_DTR) && (lines.load() & TIOCM_DTR))
            stampKeyDown();
        return 0;
    }
    using IoctlFn = int (*)(int, unsigned long, ...);
    return real<IoctlFn>("ioctl")(fd, request, arg);
}

}  // extern "C"

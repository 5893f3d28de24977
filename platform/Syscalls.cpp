/*
 * Carries out the devices' system calls and turns a failed descriptor call into a negative errno
 * value, so the caller needs only the return value. Open, read, write, ioctl and the terminal
 * setting share one retry loop. The modem-line wait stays outside it, because a signal is how
 * another thread ends that wait. Waiter and interrupter take that signal from one function, which
 * installs its handler on first use.
 */
#include "platform/Syscalls.h"

#include "engine/Translate.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vadazu {

namespace {

// Runs the call again for as long as a signal interrupts it. Another failure comes back negated:
// an open that fails with ENOENT (2) returns -2, while a result of 0 or more passes through
// unchanged.
template <typename Call>
long retrying(Call call) {
    for (;;) {
        const long r = call();
        if (r >= 0)
            return r;
        if (errno != EINTR)
            return -errno;
    }
}

// The signal that ends a modem-line wait; its handler does nothing, so the wait returns EINTR.
int waitSignal() {
    static std::once_flag installed;
    // The flags stay zero, so SA_RESTART is not set: with it the kernel could resume an
    // interrupted call instead of returning EINTR.
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGRTMAX - 3, &action, nullptr);
    });
    return SIGRTMAX - 3;
}

class RealSyscalls final : public Syscalls {
  public:
    int waitModemChange(int fd, int mask) override {
        sigset_t set;
        // Unblocks the signal for the calling thread only. A thread inherits its creator's mask,
        // and with the signal blocked there pthread_kill would leave it pending and the ioctl
        // asleep.
        sigemptyset(&set);
        sigaddset(&set, waitSignal());
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return ::ioctl(fd, TIOCMIWAIT, static_cast<unsigned long>(mask)) == 0 ? 0 : -errno;
    }
    // Asking waitSignal() for the number also installs the handler before the signal goes out;
    // without one, a real-time signal's default action ends the whole process.
    void interruptWait(pthread_t thread) override { ::pthread_kill(thread, waitSignal()); }
    int open(const std::string& path, int flags, unsigned mode) override {
        return static_cast<int>(
            retrying([&] { return static_cast<long>(::open(path.c_str(), flags, mode)); }));
    }
    int close(int fd) override { return ::close(fd) == 0 ? 0 : -errno; }
    int dup(int fd) override {
        const int r = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        return r >= 0 ? r : -errno;
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return static_cast<int>(
            retrying([&] { return static_cast<long>(::ioctl(fd, request, arg)); }));
    }
    long read(int fd, void* data, std::size_t size) override {
        return retrying([&] { return static_cast<long>(::read(fd, data, size)); });
    }
    long write(int fd, const void* data, std::size_t size) override {
        return retrying([&] { return static_cast<long>(::write(fd, data, size)); });
    }
    int getTermios(int fd, termios& settings) override {
        return ::tcgetattr(fd, &settings) == 0 ? 0 : -errno;
    }
    int setTermios(int fd, const termios& settings) override {
        return static_cast<int>(
            retrying([&] { return static_cast<long>(::tcsetattr(fd, TCSANOW, &settings)); }));
    }
    std::optional<std::string> groupOwning(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return std::nullopt;
        struct group entry {};
        struct group* found = nullptr;
        char buffer[4096];
        // A group id without an entry is not an error: the call returns 0 and leaves found null,
        // so both are checked. The name points into the local buffer and is copied out before that
        // goes.
        if (::getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
            return std::nullopt;
        return std::string(found->gr_name);
    }
    std::vector<std::string> listDirectory(const std::string& path) override {
        std::vector<std::string> names;
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }
};

}  // namespace

// Goes through the virtual open, read and close, so a fake serves it too. It reads once, so a
// longer file is cut at 256 bytes; an empty file gives an empty string, not nothing.
std::optional<std::string> Syscalls::readSmallFile(const std::string& path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[256];
    const long n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

Syscalls& realSyscalls() {
    static RealSyscalls calls;
    return calls;
}

std::string errorText(int error) {
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in buffer.
    return systemText(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace vadazu

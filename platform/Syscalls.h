#pragma once
// The few operating-system calls the devices make, behind one small interface, so the logic
// above them can be tested against a fake. Every call returns its result, or -errno when it
// fails; nothing relies on errno afterwards.
#include <termios.h>

#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vadazu {

class Syscalls {
  public:
    virtual ~Syscalls() = default;
    virtual int open(const std::string& path, int flags, unsigned mode = 0) = 0;
    virtual int close(int fd) = 0;
    // A second descriptor of the same open file (close-on-exec), or -errno.
    virtual int dup(int fd) {
        (void)fd;
        return -ENOSYS;
    }
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual long read(int fd, void* data, std::size_t size) = 0;
    virtual long write(int fd, const void* data, std::size_t size) = 0;
    virtual int getTermios(int fd, termios& settings) = 0;
    virtual int setTermios(int fd, const termios& settings) = 0;
    // Name of the group that owns the file, when it can be found.
    virtual std::optional<std::string> groupOwning(const std::string& path) = 0;
    // Names of the entries of a directory (without "." and ".."), empty when it cannot be read.
    virtual std::vector<std::string> listDirectory(const std::string& path) = 0;

    // Blocks until one of the modem lines in `mask` (TIOCM_*) changes: 0, or -errno; -EINTR
    // when interruptWait() reached the thread. A driver that cannot wait answers at once with
    // an error. Not retried, so that it can be interrupted.
    virtual int waitModemChange(int fd, int mask) {
        (void)fd;
        (void)mask;
        return -ENOTTY;
    }
    // Makes a waitModemChange() on that thread, under way or about to start, return.
    virtual void interruptWait(pthread_t thread) { (void)thread; }

    // The first bytes of a small file (a /proc or /sys entry), or nothing.
    std::optional<std::string> readSmallFile(const std::string& path);
};

// The real calls. Interrupted calls are retried; close is not (on Linux the descriptor is gone).
Syscalls& realSyscalls();

// strerror for a positive errno value.
std::string errorText(int error);

}  // namespace vadazu

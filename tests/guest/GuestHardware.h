#pragma once
// What the device tests inside the test guest need besides the devices themselves: the
// emulated hardware's registers read straight from the I/O ports (so a check does not trust
// the driver it checks), and system calls that can be made to fail or be watched.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Syscalls.h"

namespace vadazu::guest {

// The guest's hardware: QEMU's LPT at 0x378 and the second 16550 UART at 0x2f8 (the first
// one is the console).
inline constexpr const char* kParportPath = "/dev/parport0";
inline constexpr std::uint16_t kLptData = 0x378;
inline constexpr std::uint16_t kLptStatus = 0x379;
inline constexpr const char* kSerialPath = "/dev/ttyS1";
inline constexpr std::uint16_t kUartMcr = 0x2f8 + 4;

// Modem-control register bits of a 16550.
inline constexpr std::uint8_t kMcrDtr = 0x01;
inline constexpr std::uint8_t kMcrRts = 0x02;
inline constexpr std::uint8_t kMcrOut1 = 0x04;
inline constexpr std::uint8_t kMcrOut2 = 0x08;

// From <asm-generic/termios.h>, which clashes with glibc's <termios.h>.
inline constexpr int kTiocmOut1 = 0x2000;
inline constexpr int kTiocmOut2 = 0x4000;
inline constexpr int kTiocmLoop = 0x8000;

// True inside the guest that tests/guest/run-guest.sh boots.
bool inTestGuest();

// Base of the guest tests: skips outside the guest, and ends the run with the test's name when
// a device call hangs (a claim that waits for another program, say), instead of leaving the
// whole guest to its time limit.
class GuestTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// One byte from an I/O port through /dev/port; fails the test when it cannot be read.
std::uint8_t readPort(std::uint16_t port);

// The real system calls, watched: every call is logged, and one ioctl can be made to fail. A
// serial device's own threads call it too. It has no dup(): the device's threads then share its
// descriptor, so a descriptor taken away under the device is taken from them as well.
class ProbeSyscalls : public Syscalls {
  public:
    struct Call {
        enum Kind { Open, Close, Ioctl } kind;
        int fd;
        unsigned long request;  // ioctl only
        int lines;              // the argument of TIOCMBIS, TIOCMBIC and TIOCMSET
        int result;
    };

    // The next ioctl with `request` fails with `error` (positive errno) without reaching the
    // kernel; once.
    void failNextIoctl(unsigned long request, int error);
    // Runs right after each open that succeeds, before the caller sees the descriptor.
    std::function<void(int fd)> afterOpen;
    // false: the modem-status wait is refused, as by a driver without one (cp210x).
    bool modemWait = true;

    std::vector<Call> calls() const;
    // Descriptors opened and not yet closed.
    int openDescriptors() const;
    // The descriptor of the last open that succeeded, or -1.
    int lastOpened() const;

    int open(const std::string& path, int flags, unsigned mode) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    long read(int fd, void* data, std::size_t size) override;
    long write(int fd, const void* data, std::size_t size) override;
    int getTermios(int fd, termios& settings) override;
    int setTermios(int fd, const termios& settings) override;
    std::optional<std::string> groupOwning(const std::string& path) override;
    std::vector<std::string> listDirectory(const std::string& path) override;
    int waitModemChange(int fd, int mask) override;
    void interruptWait(pthread_t thread) override;

  private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::optional<std::pair<unsigned long, int>> failure_;
};

// Puts /dev/null where `fd` was, as if the device file had gone away under its user: the file
// is closed (with what the kernel does on a last close) and every later ioctl on the number
// fails with ENOTTY, without the number being reused by anything else.
void replaceWithNull(int fd);

// Runs `child` in a forked process. What it returns, if it returns, comes back as `output`.
struct ChildResult {
    int status = 0;  // as from waitpid
    std::string output;
};
ChildResult runInChild(const std::function<std::string()>& child);

}  // namespace vadazu::guest

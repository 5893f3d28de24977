/*
 * Guards each guest test with a skip check and an alarm, and gives it ways to look past the
 * driver: raw port reads, logged system calls and forked children. ProbeSyscalls forwards to
 * realSyscalls() and logs opens, closes and ioctls under one mutex; its other calls pass through
 * unlogged. The query methods work out their answers from that log, so they know only descriptors
 * opened through the same object. The mutex is not held during a real call, so one that blocks
 * does not stall other threads' logging.
 */
#include "tests/guest/GuestHardware.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vadazu::guest {

bool inTestGuest() {
    const char* flag = std::getenv("VADAZU_TEST_GUEST");
    return flag && std::strcmp(flag, "1") == 0;
}

namespace {

// Filled in before the alarm is set, so the signal handler has no formatting to do.
char hungTest[256];

// Runs as a signal handler, so it keeps to write, strlen and _exit; stdio could deadlock on a lock
// the interrupted code holds.
void reportHang(int) {
    const char prefix[] = "\nHUNG (a claim or device call did not return): ";
    (void)!::write(2, prefix, sizeof prefix - 1);
    (void)!::write(2, hungTest, std::strlen(hungTest));
    (void)!::write(2, "\n", 1);
    ::_exit(3);
}

}  // namespace

void GuestTest::SetUp() {
    // GTEST_SKIP returns from here, so no alarm is set outside the guest; TearDown still runs, and
    // cancelling no alarm is harmless.
    if (!inTestGuest())
        GTEST_SKIP() << "runs inside the test guest only (ctest -R guest)";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::snprintf(hungTest, sizeof hungTest, "%s.%s", info->test_suite_name(), info->name());
    ::signal(SIGALRM, reportHang);
    // Far above what any test here takes, even under emulation with sanitizers.
    ::alarm(20);
}

void GuestTest::TearDown() {
    ::alarm(0);
}

std::uint8_t readPort(std::uint16_t port) {
    const int fd = ::open("/dev/port", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << "/dev/port: " << std::strerror(errno);
    if (fd < 0)
        return 0;
    std::uint8_t value = 0;
    // The file offset in /dev/port is the port number: offset 0x379 reads port 0x379.
    const ssize_t n = ::pread(fd, &value, 1, port);
    EXPECT_EQ(n, 1) << "reading port " << std::hex << port << ": " << std::strerror(errno);
    ::close(fd);
    return value;
}

void ProbeSyscalls::failNextIoctl(unsigned long request, int error) {
    const std::lock_guard lock(mutex_);
    // There is one slot: a second call before the first failure is used replaces it.
    failure_ = std::make_pair(request, error);
}

std::vector<ProbeSyscalls::Call> ProbeSyscalls::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

int ProbeSyscalls::openDescriptors() const {
    const std::lock_guard lock(mutex_);
    int n = 0;
    for (const Call& c : calls_) {
        // Failed calls do not count: an open giving 5, an open giving -2 and a close of 5 giving 0
        // leave 0.
        if (c.kind == Call::Open && c.result >= 0)
            ++n;
        if (c.kind == Call::Close && c.result == 0)
            --n;
    }
    return n;
}

int ProbeSyscalls::lastOpened() const {
    const std::lock_guard lock(mutex_);
    // Searches from the newest call back; the descriptor found may have been closed since.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->kind == Call::Open && it->result >= 0)
            return it->result;
    }
    return -1;
}

int ProbeSyscalls::open(const std::string& path, int flags, unsigned mode) {
    const int fd = realSyscalls().open(path, flags, mode);
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back({Call::Open, fd, 0, 0, fd});
    }
    // Called after logging and with the mutex free, so the hook can itself use lastOpened() or
    // calls() without deadlock.
    if (fd >= 0 && afterOpen)
        afterOpen(fd);
    return fd;
}

int ProbeSyscalls::close(int fd) {
    const int r = realSyscalls().close(fd);
    const std::lock_guard lock(mutex_);
    calls_.push_back({Call::Close, fd, 0, 0, r});
    return r;
}

int ProbeSyscalls::ioctl(int fd, unsigned long request, void* arg) {
    const bool setsLines = request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET;
    // For other requests the argument may be no int at all, so it is not read and 0 is logged.
    const int lines = setsLines && arg ? *static_cast<const int*>(arg) : 0;
    int r = 0;
    std::optional<int> planted;
    {
        const std::lock_guard lock(mutex_);
        if (failure_ && failure_->first == request) {
            // Taken and cleared under one lock, so just one thread gets the planted failure.
            planted = failure_->second;
            failure_.reset();
        }
    }
    // Errors come back as negative errno: a planted 5 returns -5, and is logged like a real
    // result.
    r = planted ? -*planted : realSyscalls().ioctl(fd, request, arg);
    const std::lock_guard lock(mutex_);
    calls_.push_back({Call::Ioctl, fd, request, lines, r});
    return r;
}

long ProbeSyscalls::read(int fd, void* data, std::size_t size) {
    return realSyscalls().read(fd, data, size);
}

long ProbeSyscalls::write(int fd, const void* data, std::size_t size) {
    return realSyscalls().write(fd, data, size);
}

int ProbeSyscalls::getTermios(int fd, termios& settings) {
    return realSyscalls().getTermios(fd, settings);
}

int ProbeSyscalls::setTermios(int fd, const termios& settings) {
    return realSyscalls().setTermios(fd, settings);
}

std::optional<std::string> ProbeSyscalls::groupOwning(const std::string& path) {
    return realSyscalls().groupOwning(path);
}

std::vector<std::string> ProbeSyscalls::listDirectory(const std::string& path) {
    return realSyscalls().listDirectory(path);
}

int ProbeSyscalls::waitModemChange(int fd, int mask) {
    if (!modemWait)
        return -ENOTTY;
    return realSyscalls().waitModemChange(fd, mask);
}

void ProbeSyscalls::interruptWait(pthread_t thread) {
    realSyscalls().interruptWait(thread);
}

void replaceWithNull(int fd) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    // dup2 closes the old file and reuses its number in one step, leaving no gap for another
    // thread's open to take it.
    ASSERT_EQ(::dup2(null, fd), fd) << std::strerror(errno);
    ::close(null);
}

ChildResult runInChild(const std::function<std::string()>& child) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        ::close(out[0]);
        // The child leaves through _exit, so it neither runs the parent's exit handlers nor
        // flushes its copied stdio buffers.
        const std::string text = child();
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(out[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    ChildResult result;
    char buffer[512];
    for (;;) {
        // Reads to end of file before waitpid: a child with more output than the pipe holds would
        // otherwise block for ever. The end comes only because the parent has closed its own write
        // end.
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace vadazu::guest

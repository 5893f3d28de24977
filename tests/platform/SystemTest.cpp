// The keying thread's clock set-up, the termination signals and the fatal path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/EmergencyRelease.h"
#include "platform/LinuxClock.h"
#include "platform/SignalWatcher.h"
#include "platform/Streams.h"
#include "platform/TextFile.h"
#include "platform/TimeSlice.h"
#include "tests/platform/ThreadSlices.h"

namespace vadazu::test {
namespace {

struct ThreadState {
    long slackNs = -1;
    int policy = -1;
    long sliceUs = -1;
};

ThreadState prepareOnNewThread(LinuxClock& clock) {
    ThreadState state;
    std::thread([&] {
        clock.prepareKeyingThread();
        state.slackNs = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        sched_param param{};
        ::pthread_getschedparam(::pthread_self(), &state.policy, &param);
        state.sliceUs = threadSliceUs(0);
    }).join();
    return state;
}

TEST(LinuxClock, SetsTheKeyingThreadsTimerSlackToTheMinimum) {
    LinuxClock clock;
    EXPECT_EQ(clock.preparation(), "keying thread not started");
    const ThreadState state = prepareOnNewThread(clock);
    EXPECT_TRUE(clock.timerSlackSet());
    // A real-time thread has no slack at all.
    EXPECT_EQ(state.slackNs, clock.realtime() ? 0 : 1);
    // Real-time priority only where the system grants it.
    // SCHED_FIFO of its own, SCHED_RR from RealtimeKit.
    const int policy = state.policy & ~SCHED_RESET_ON_FORK;
    EXPECT_EQ(policy == SCHED_FIFO || policy == SCHED_RR, clock.realtime());
    EXPECT_NE(clock.preparation().find("timer slack 1 ns"), std::string::npos);
}

TEST(LinuxClock, LeavesThePriorityAloneWhenNotAsked) {
    LinuxClock clock(false);
    const ThreadState state = prepareOnNewThread(clock);
    EXPECT_EQ(state.policy, SCHED_OTHER);
    EXPECT_FALSE(clock.realtime());
    EXPECT_EQ(clock.preparation(),
              clock.shortTimeSlice() ? "timer slack 1 ns, time slice 0.1 ms" : "timer slack 1 ns");
}

// At normal priority a busy machine's running thread would hold the woken keying thread off for
// the rest of its slice (3 ms on a big machine): the keying thread asks for the shortest.
TEST(LinuxClock, AtNormalPriorityTheKeyingThreadHasTheShortestTimeSlice) {
    if (!kernelTakesCustomSlices())
        GTEST_SKIP() << "this kernel has no custom time slices";
    LinuxClock clock(false);
    long before = -1;
    std::thread([&] { before = threadSliceUs(0); }).join();
    const ThreadState state = prepareOnNewThread(clock);
    EXPECT_GT(before, kShortTimeSliceUs);
    EXPECT_EQ(state.sliceUs, kShortTimeSliceUs);
    EXPECT_TRUE(clock.shortTimeSlice());
    EXPECT_NE(clock.preparation().find("time slice 0.1 ms"), std::string::npos);
}

TEST(LinuxClock, CountsFromItsConstruction) {
    LinuxClock clock;
    const std::int64_t a = clock.nowUs();
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 1'000'000);
    EXPECT_GE(clock.nowUs(), a);
}

// Each test runs in a process of its own under CTest; blocking the signals first is what a
// program's main does before it starts a thread.
TEST(SignalWatcher, CallsTheHandlerOnceThenTheLaterOne) {
    ASSERT_TRUE(SignalWatcher::blockTerminationSignals());
    std::promise<int> first;
    std::promise<int> later;
    int firstCalls = 0;
    {
        SignalWatcher watcher(
            [&](int s) {
                if (++firstCalls == 1)
                    first.set_value(s);
            },
            [&](int s) { later.set_value(s); });
        ASSERT_EQ(watcher.error(), "");
        ::kill(::getpid(), SIGTERM);
        auto f = first.get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(f.get(), SIGTERM);
        ::kill(::getpid(), SIGHUP);
        auto l = later.get_future();
        ASSERT_EQ(l.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(l.get(), SIGHUP);
    }
    EXPECT_EQ(firstCalls, 1);
}

TEST(SignalWatcher, StopsWithoutASignal) {
    ASSERT_TRUE(SignalWatcher::blockTerminationSignals());
    bool called = false;
    {
        SignalWatcher watcher([&](int) { called = true; });
    }
    EXPECT_FALSE(called);
}

TEST(EmergencyRelease, SlotsAreTakenAndGivenBack) {
    EmergencyRelease lines;
    const int a = lines.add(10, EmergencyRelease::Kind::ParportData);
    const int b = lines.add(11, EmergencyRelease::Kind::SerialLines);
    EXPECT_NE(a, b);
    EXPECT_EQ(lines.registered(), 2);
    lines.remove(a);
    lines.remove(-1);
    EXPECT_EQ(lines.registered(), 1);
    for (int i = 0; i < EmergencyRelease::kSlots; ++i) {
        lines.add(20 + i, EmergencyRelease::Kind::SerialLines);
    }
    EXPECT_EQ(lines.registered(), EmergencyRelease::kSlots);
    EXPECT_EQ(lines.add(99, EmergencyRelease::Kind::SerialLines), -1);
}

struct LineCase {
    std::int64_t us;
    int address;
    int value;
    const char* line;
};

TEST(EmergencyRelease, RecordLinesAreFormattedWithoutTheLibrary) {
    const LineCase cases[] = {
        {0, 888, 0, "0 888 0\n"},
        {1234567, 632, 3, "1234567 632 3\n"},
        {9223372036854775807, 956, 255, "9223372036854775807 956 255\n"},
        {-5, 888, 0, "-5 888 0\n"},  // a clock read before the keyer's time zero
    };
    for (const LineCase& c : cases) {
        char out[48];
        const std::size_t n = formatRecordLine(out, sizeof out, c.us, c.address, c.value);
        EXPECT_EQ(std::string(out, n), c.line);
    }
    char small[4];
    EXPECT_EQ(formatRecordLine(small, sizeof small, 10, 888, 0), 0u) << "never past the buffer";
}

TEST(EmergencyRelease, AFreezeStopsWritesAndRecordsEachPortLeftClosed) {
    EmergencyRelease lines;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    lines.setRecord(fds[1], monotonicNs());
    lines.noteValue(0, 3);
    lines.noteValue(1, 0);
    lines.noteValue(2, 2);
    ASSERT_TRUE(lines.beginWrite());
    lines.endWrite();

    lines.freezeAndRelease();
    EXPECT_FALSE(lines.beginWrite()) << "no write after the release";
    lines.freezeAndRelease();  // a second fatal path adds nothing
    ::close(fds[1]);
    std::string record;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        record.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Two lines, LPT1's and LPT3's, each "<us> <address> 0".
    ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 2) << record;
    EXPECT_NE(record.find(" 888 0\n"), std::string::npos) << record;
    EXPECT_NE(record.find(" 956 0\n"), std::string::npos) << record;
    EXPECT_EQ(record.find(" 632 "), std::string::npos) << record;
}

void sayReleased() noexcept {
    const char text[] = "lines released\n";
    [[maybe_unused]] const ssize_t n = ::write(2, text, sizeof text - 1);
}

using FatalPathDeathTest = ::testing::Test;

TEST_F(FatalPathDeathTest, TerminateReleasesBeforeTheProgramDies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            installFatalReleaseHandlers(&sayReleased);
            std::terminate();
        },
        "lines released");
}

TEST_F(FatalPathDeathTest, ACrashSignalReleasesBeforeTheProgramDies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            installFatalReleaseHandlers(&sayReleased);
            ::raise(SIGSEGV);
        },
        "lines released");
}

// Short of memory a library can crash on an allocation it did not check: the operator is told
// that the lines are released, and what to try.
TEST_F(FatalPathDeathTest, ACrashSaysTheLinesAreReleased) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            installFatalReleaseHandlers();
            ::raise(SIGBUS);
        },
        "crashed \\(SIGBUS\\): the key and PTT lines are released.*ulimit -v");
}

bool mayRunRealtime() {
    bool granted = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        granted = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    return granted;
}

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// As the request to RealtimeKit sets the limit, only shorter; then spins without blocking.
[[noreturn]] void spinPastTheTimeLimit() {
    installFatalReleaseHandlers(&sayReleased);
    const rlimit limit{20'000, 200'000};
    ::setrlimit(RLIMIT_RTTIME, &limit);
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    const double end = cpuSeconds() + 1.0;
    while (cpuSeconds() < end) {
    }
    std::_Exit(0);
}

// A real-time thread that runs past the soft RLIMIT_RTTIME without blocking gets SIGXCPU from
// the kernel (the hard limit's SIGKILL comes later): the lines are released as for any fatal
// signal, and the program dies of it.
TEST_F(FatalPathDeathTest, ARealtimeThreadPastItsTimeLimitReleasesBeforeTheProgramDies) {
    if (!mayRunRealtime())
        GTEST_SKIP() << "this user may not raise a thread to real-time priority";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(spinPastTheTimeLimit(), ::testing::KilledBySignal(SIGXCPU), "lines released");
}

// Standard error that takes nothing: up to 256 kB of lines wait, the rest are counted, and the
// count is said once it takes lines again. Run apart: the lines need a standard error of
// their own.
int blockedStderrKeepsItsBound() {
    constexpr int kLines = 1000;
    const std::string line(999, 'x');  // 1000 bytes with its line end
    int fds[2];
    if (::pipe(fds) != 0)
        return 10;
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const int report = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    // Full before the first line: the writing thread blocks on it.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, 'f');
    while (::write(fds[1], fill.data(), fill.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
    for (int i = 0; i < kLines; ++i)
        StderrLines::process().post(line);
    // Taken again: the lines the thread had taken, the count, then the lines that waited.
    std::string seen;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // A thread slow to start says a count before its first line, and again after the lines
    // it had taken: every count is summed.
    const auto figures = [&](int& written, int& dropped) {
        int counts = 0;
        dropped = 0;
        for (std::size_t at = seen.find("vadazu: "); at != std::string::npos;
             at = seen.find("vadazu: ", at + 1)) {
            if (seen.find('\n', at) == std::string::npos)
                break;
            dropped += std::atoi(seen.c_str() + at + 8);
            ++counts;
        }
        if (counts == 0)
            dropped = -1;
        written = static_cast<int>(std::count(seen.begin(), seen.end(), '\n')) - counts;
        return counts > 0 && written + dropped >= kLines;
    };
    int written = 0, dropped = -1;
    while (!figures(written, dropped) && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            seen.append(buffer, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(n));
    figures(written, dropped);
    const std::string said =
        std::to_string(written) + " written, " + std::to_string(dropped) + " dropped\n";
    [[maybe_unused]] const ssize_t n = ::write(report, said.data(), said.size());
    // Every line is written or counted; what waited is at most the bound, plus the lines the
    // thread had taken when it blocked (at most the bound again).
    if (dropped <= 0 || written + dropped != kLines)
        return 12;
    if (written * 1000 > 2 * 256 * 1024 + 1000)
        return 13;
    return 0;
}

TEST(Streams, ABlockedStandardErrorKeepsAtMost256kBAndCountsTheRest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(blockedStderrKeepsItsBound()), ::testing::ExitedWithCode(0), "");
}

// A regular file that grows while it is read: /proc/self/pagemap says it is empty, and reads
// on and on (8 bytes for each page of the address space). The read stops at the 10 MB bound.
TEST(SendFile, AFileThatGrowsWhileItIsReadIsRefusedAtTheBound) {
    const char* path = "/proc/self/pagemap";
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
        GTEST_SKIP() << "no /proc/self/pagemap here";
    const auto readSoFar = [] {
        std::ifstream io("/proc/self/io");
        std::string name;
        long long value = 0;
        while (io >> name >> value) {
            if (name == "rchar:")
                return value;
        }
        return -1LL;
    };
    const long long before = readSoFar();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/io here";
    std::string text, why;
    EXPECT_FALSE(readSendFile(path, text, why));
    const long long read = readSoFar() - before;
    EXPECT_NE(why.find("larger than 10 MB"), std::string::npos) << why;
    EXPECT_TRUE(text.empty());
    // The bound and one read's buffer past it, never more.
    EXPECT_LE(read, static_cast<long long>(kMaxSendBytes) + 2 * 65536) << read;
    EXPECT_GE(read, static_cast<long long>(kMaxSendBytes)) << read;
}

}  // namespace
}  // namespace vadazu::test

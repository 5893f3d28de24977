// The keying thread's clock set-up, the termination signals and the fatal path.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <string>
#include <thread>

#include "platform/EmergencyRelease.h"
#include "platform/LinuxClock.h"
#include "platform/SignalWatcher.h"

namespace vadazu::test {
namespace {

struct ThreadState {
    long slackNs = -1;
    int policy = -1;
};

ThreadState prepareOnNewThread(LinuxClock& clock) {
    ThreadState state;
    std::thread([&] {
        clock.prepareKeyingThread();
        state.slackNs = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        sched_param param{};
        ::pthread_getschedparam(::pthread_self(), &state.policy, &param);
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
    EXPECT_EQ(clock.preparation(), "timer slack 1 ns");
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

}  // namespace
}  // namespace vadazu::test

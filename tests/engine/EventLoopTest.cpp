// The keying thread's loop: timers never re-entered, the other timer inside a wait, sleeps
// that hold actions, and a stop that interrupts everything.
#include <gtest/gtest.h>

#include "engine/EventLoop.h"
#include "tests/engine/Harness.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::test {
namespace {

struct LoopFixture : ::testing::Test {
    VirtualClock clock;
    Inbox inbox;
    EventLoop loop{clock, inbox};
};

TEST_F(LoopFixture, ATimerIsNeverReenteredButTheOtherTicksInsideItsWait) {
    int depth1 = 0;
    int maxDepth1 = 0;
    int ticks1 = 0;
    int ticks2Inside = 0;
    loop.setTick(TimerId::Timer1, [&] {
        ++ticks1;
        maxDepth1 = std::max(maxDepth1, ++depth1);
        const std::int64_t end = clock.nowUs() + 10 * kMs;
        while (clock.nowUs() < end) {
            loop.processEvents();
            loop.waitForEventsUntilUs(end);
        }
        --depth1;
    });
    loop.setTick(TimerId::Timer2, [&] {
        if (depth1 > 0)
            ++ticks2Inside;
    });
    loop.run(25 * kMs);
    EXPECT_EQ(maxDepth1, 1);
    // Ticks at 1 ms and, one interval after each 10 ms tick ended, at 12 ms and 23 ms.
    EXPECT_EQ(ticks1, 3);
    EXPECT_GE(ticks2Inside, 25);
}

TEST_F(LoopFixture, SleepHoldsActionsUntilTheNextProcessEvents) {
    std::vector<std::int64_t> applied;
    clock.at(3 * kMs, [&] { inbox.post([&] { applied.push_back(clock.nowUs()); }); });
    loop.sleepMs(10);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(clock.nowUs(), 10 * kMs);
    loop.processEvents();
    EXPECT_EQ(applied, std::vector<std::int64_t>{10 * kMs});
}

TEST_F(LoopFixture, WaitWakesOnAnActionAtOnce) {
    clock.at(3 * kMs, [&] { inbox.post([] {}); });
    loop.waitForEventsUntilUs(50 * kMs);
    EXPECT_EQ(clock.nowUs(), 3 * kMs);
}

// A clock whose edge waits start 100 us early, noting where each one ends.
class EdgeClock : public VirtualClock {
  public:
    void waitUntilEdge(std::int64_t deadlineUs, Wakeup& wakeup) override {
        edges.push_back(deadlineUs);
        VirtualClock::waitUntil(deadlineUs, wakeup);
    }
    std::int64_t edgeLeadUs() const override { return 100; }
    std::vector<std::int64_t> edges;
};

// A tick due within the clock's edge lead before a key edge is waited for as an edge, or it
// would make the edge late; a tick further ahead is a plain wait.
TEST(EdgeWaits, ATickJustBeforeAnEdgeIsWaitedForAsOne) {
    EdgeClock clock;
    Inbox inbox;
    EventLoop loop{clock, inbox};
    loop.setTick(TimerId::Timer1, [] {});
    loop.waitForEventsUntilUs(1'050);  // the tick at 1000, 50 us before the edge
    loop.processEvents();
    loop.waitForEventsUntilUs(1'050);  // the edge itself
    loop.processEvents();
    loop.waitForEventsUntilUs(2'500);  // the tick at 2000, 500 us before it
    EXPECT_EQ(clock.edges, (std::vector<std::int64_t>{1'000, 1'050}));
    EXPECT_EQ(clock.nowUs(), 2'000);
}

TEST_F(LoopFixture, StopInterruptsASleep) {
    clock.at(3 * kMs, [&] { inbox.requestStop(); });
    EXPECT_THROW(loop.sleepMs(1000), KeyingStopped);
    EXPECT_EQ(clock.nowUs(), 3 * kMs);
}

// Closing the window mid-element releases the lines at once, not after the character.
TEST(KeyingLoop, StopMidElementWritesZeroAtOnce) {
    Harness h;
    h.type(U"t");
    h.clock.at(100 * kMs, [&] { h.inbox.requestStop(); });
    h.keyer.runKeyingLoop();
    EXPECT_EQ(h.recorder.writes.back(), (Write{100 * kMs, 888, 0}));
}

TEST(KeyingLoop, AnErrorInAHandlerReleasesTheLinesAndKeyingGoesOn) {
    Harness h;
    h.type(U"t");
    h.at(100 * kMs, [] { throw std::runtime_error("boom"); });
    h.clock.at(150 * kMs, [&] { h.keyer.Form_KeyPress(U'e'); });
    h.clock.at(2000 * kMs, [&] { h.inbox.requestStop(); });
    h.keyer.runKeyingLoop();
    const auto w = h.keying();
    const auto fault =
        std::find_if(w.begin(), w.end(), [](const Write& x) { return x.us == 100 * kMs; });
    ASSERT_NE(fault, w.end());
    EXPECT_EQ(fault->value, 0);
    ASSERT_EQ(h.view.messages.size(), 1u);
    EXPECT_NE(h.view.messages[0].find("boom"), std::string::npos);
    // The "e" typed afterwards was still sent.
    EXPECT_EQ(h.keyDownSpans().back().second - h.keyDownSpans().back().first, 60 * kMs);
    EXPECT_EQ(h.lastValue(), 0);
}

}  // namespace
}  // namespace vadazu::test

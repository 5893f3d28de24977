// The paddle read from a source of its own (Uredjaji Rucica) instead of the selected port's
// status lines: the same keyer modes, swap, watchdog and PTT rules, and a keying thread that
// rests until the source tells of a change.
#include <gtest/gtest.h>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr std::int64_t kStartUs = 10 * kMs;
constexpr std::int64_t kUnitUs = 60 * kMs;  // speed 140

// A source that tells of its changes, as the keyboard and a serial paddle do: each change wakes
// the keying thread. `polled` makes it one that must be read every tick.
class FakeSource : public PaddleSource {
  public:
    explicit FakeSource(Inbox& inbox) : inbox_(inbox) {}
    void set(bool dot, bool dash) {
        status_ = paddleStatus(dot, dash);
        inbox_.wake();
    }
    std::uint8_t status() const override { return status_; }
    bool polled() const override { return polled_; }
    // Done what it had to do at nextCheck.
    void check() override {
        const std::int64_t now = nowUs ? nowUs() : 0;
        checks.push_back(now);
        if (now >= nextCheck)
            nextCheck = Clock::kNever;
    }
    std::int64_t nextCheckUs() const override { return nextCheck; }
    std::string name() const override { return "/dev/ttyUSB1"; }

    bool polled_ = false;
    std::int64_t nextCheck = Clock::kNever;
    std::function<std::int64_t()> nowUs;
    std::vector<std::int64_t> checks;

  private:
    Inbox& inbox_;
    std::uint8_t status_ = kStatusIdle;
};

struct SourceHarness {
    explicit SourceHarness(PaddleMode mode, bool swap = false) {
        KeyingSettings k;
        k.mode = mode;
        k.swap = swap;
        h.keyer.setKeying(k);
        source.nowUs = [this] { return h.clock.nowUs(); };
        h.keyer.setPaddleSource(&source);
        h.keyer.loop().setTick(TimerId::Timer2, [this] {
            ++ticks2;
            h.keyer.Timer2_Timer();
        });
    }
    void contacts(std::int64_t us, bool dot, bool dash) {
        h.clock.at(us, [this, dot, dash] { source.set(dot, dash); });
    }
    Harness h;
    FakeSource source{h.inbox};
    int ticks2 = 0;
};

// A squeeze in iambic B from the source, dot first: dot, dash, dot, and the dash that iambic B
// adds; the port's own contacts, held meanwhile, key nothing.
TEST(PaddleSource, ASqueezeKeysIambicBWhileThePortsOwnContactsAreIgnored) {
    SourceHarness s(PaddleMode::IambicB);
    s.contacts(kStartUs, true, false);
    s.contacts(kStartUs + kUnitUs / 2, true, true);
    s.contacts(kStartUs + 13 * kUnitUs / 2, false, false);
    s.h.clock.at(kStartUs + 20 * kUnitUs, [&] { s.h.paddle->setDash(true); });
    s.h.runUntil(kStartUs + 3000 * kMs);
    const std::int64_t t = kStartUs, u = kUnitUs;
    EXPECT_EQ(
        s.h.keyDownSpans(),
        (Spans{
            {t, t + u}, {t + 2 * u, t + 5 * u}, {t + 6 * u, t + 7 * u}, {t + 8 * u, t + 11 * u}}));
    // PTT on with the first element, off the hang time (7 U) after the last key-up.
    const std::vector<Write> w = s.h.keying();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front(), (Write{t, 888, 2}));
    EXPECT_EQ(w.back(), (Write{t + 18 * u, 888, 0}));
    EXPECT_EQ(s.h.state().Broj, kStatusIdle);
}

// The single poller and Zamena: the dot contact keys a dash with the contacts swapped.
TEST(PaddleSource, SwapAndTheSinglePollerApplyToTheSource) {
    SourceHarness swapped(PaddleMode::IambicA, true);
    swapped.contacts(kStartUs, true, false);
    swapped.contacts(kStartUs + kMs, false, false);
    swapped.h.runUntil(kStartUs + 1000 * kMs);
    EXPECT_EQ(swapped.h.keyDownSpans(), (Spans{{kStartUs, kStartUs + 3 * kUnitUs}}));

    SourceHarness single(PaddleMode::Single);
    single.contacts(kStartUs, true, false);
    single.contacts(kStartUs + kMs, false, false);
    single.h.runUntil(kStartUs + 1000 * kMs);
    ASSERT_EQ(single.h.keyDownSpans().size(), 1u);
    EXPECT_EQ(single.h.keyDownSpans()[0].second - single.h.keyDownSpans()[0].first, kUnitUs);
}

// A contact of the source stuck closed is stopped by the paddle watchdog, with its message.
TEST(PaddleSource, TheWatchdogStopsAStuckContactOfTheSource) {
    SourceHarness s(PaddleMode::IambicB);
    s.contacts(kStartUs, true, false);
    s.h.runUntil(40'000 * kMs);
    EXPECT_LE(s.h.keyDownSpans().size(), 129u);
    EXPECT_EQ(s.h.lastValue(), 0);
    ASSERT_EQ(s.h.view.messages.size(), 1u);
    EXPECT_NE(s.h.view.messages[0].find("paddle"), std::string::npos);
}

// A source that tells of its changes is not read while nothing can change; its change wakes
// the thread at once. One that cannot tell is read every tick.
TEST(PaddleSource, TheKeyingThreadRestsUntilTheSourceTellsOfAChange) {
    SourceHarness told(PaddleMode::IambicB);
    told.contacts(5'000'300, true, false);
    told.contacts(5'000'300 + kMs, false, false);
    told.h.runUntil(10'000 * kMs);
    // The dot and its hang time tick every ms; before and after, nothing.
    EXPECT_LE(told.ticks2, 500);
    // On the tick after the change, as a keyer ticking every ms keys it.
    ASSERT_EQ(told.h.keyDownSpans().size(), 1u);
    EXPECT_EQ(told.h.keyDownSpans()[0],
              (std::pair<std::int64_t, std::int64_t>{5'001'000, 5'001'000 + kUnitUs}));

    SourceHarness polled(PaddleMode::IambicB);
    polled.source.polled_ = true;
    polled.h.runUntil(10'000 * kMs);
    EXPECT_GE(polled.ticks2, 9'990);
}

// A lost device of the source is looked after at the time it names, also at rest.
TEST(PaddleSource, ATickComesWhenTheSourceHasSomethingToDo) {
    SourceHarness s(PaddleMode::Single);
    s.h.runUntil(100 * kMs);
    s.source.nextCheck = 2'500'000;
    s.source.checks.clear();
    s.h.at(200 * kMs, [] {});  // the rest's deadline is taken anew after an action
    s.h.runUntil(2'400 * kMs);
    EXPECT_LE(s.source.checks.size(), 2u);
    s.source.checks.clear();
    s.h.runUntil(10'000 * kMs);
    ASSERT_EQ(s.source.checks.size(), 1u);
    EXPECT_GE(s.source.checks[0], 2'500'000);
    EXPECT_LE(s.source.checks[0], 2'501'000);
}

}  // namespace
}  // namespace vadazu::test

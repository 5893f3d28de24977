// The keying loop at rest: a tick that could change nothing is not waited for, input wakes the
// loop at once, and every line change comes when a keyer ticking every millisecond makes it.
#include <gtest/gtest.h>

#include "engine/ControlProtocol.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

// A keyer whose ticks are counted; `everyTick` makes it wait for every tick, as a keyer that
// never rests, the reference the resting one must match write for write.
struct Counted {
    explicit Counted(bool everyTick) {
        h.keyer.loop().setTick(TimerId::Timer1, [this] {
            ++ticks1;
            h.keyer.Timer1_Timer();
        });
        h.keyer.loop().setTick(TimerId::Timer2, [this] {
            ++ticks2;
            h.keyer.Timer2_Timer();
        });
        if (everyTick) {
            h.keyer.loop().setRest(TimerId::Timer1, nullptr);
            h.keyer.loop().setRest(TimerId::Timer2, nullptr);
        }
    }
    Harness h;
    ControlProtocol protocol{h.keyer, [](const std::string&, const std::string&) {}};
    int ticks1 = 0;
    int ticks2 = 0;
};

struct Script {
    const char* name;
    PaddleMode mode;
    std::function<void(Counted&)> run;
};

void press(Counted& c, std::int64_t downUs, std::int64_t upUs, bool dash = false) {
    Harness& h = c.h;
    h.clock.at(downUs, [&h, dash] { dash ? h.paddle->setDash(true) : h.paddle->setDot(true); });
    h.clock.at(upUs, [&h, dash] { dash ? h.paddle->setDash(false) : h.paddle->setDot(false); });
}

const Script kScripts[] = {
    {"TypedOffTheGrid", PaddleMode::Single,
     [](Counted& c) { c.h.at(100'300, [&c] { c.h.keyer.Form_KeyPress(U'e'); }); }},
    {"TypedTwiceWithRestBetween", PaddleMode::Single,
     [](Counted& c) {
         c.h.at(7'000, [&c] { c.h.keyer.Form_KeyPress(U'a'); });
         c.h.at(1'333'333, [&c] { c.h.keyer.Form_KeyPress(U'n'); });
     }},
    {"PausedAndResumed", PaddleMode::Single,
     [](Counted& c) {
         c.h.at(2'500, [&c] { c.h.keyer.Paste(U"paris"); });
         c.h.at(400'700, [&c] { c.h.keyer.Command2_Click(); });
         c.h.at(1'900'100, [&c] { c.h.keyer.Command2_Click(); });
     }},
    {"LoggerDatagram", PaddleMode::Single,
     [](Counted& c) { c.h.at(250'250, [&c] { c.protocol.receive("tu", "A"); }); }},
    {"TransmitterButton", PaddleMode::Single,
     [](Counted& c) {
         c.h.at(10'500, [&c] { c.h.keyer.Command1_Click(); });
         c.h.at(90'100, [&c] { c.h.keyer.Command1_Click(); });
     }},
    {"TuningCarrier", PaddleMode::Single,
     [](Counted& c) { c.h.at(33'300, [&c] { c.h.keyer.KeyDownFor(300); }); }},
    {"SinglePollerDash", PaddleMode::Single, [](Counted& c) { press(c, 120'400, 500'000, true); }},
    {"IambicBDotAndHang", PaddleMode::IambicB, [](Counted& c) { press(c, 200'500, 450'000); }},
    {"UltimaticSqueeze", PaddleMode::Ultimatic,
     [](Counted& c) {
         press(c, 50'100, 700'000);
         press(c, 300'900, 520'000, true);
     }},
    {"StraightKeyHang", PaddleMode::Straight, [](Counted& c) { press(c, 75'250, 330'000); }},
    // A repeat comes due while nothing is sent, and a message's speed is given back after an
    // Esc: both on ticks of their own.
    {"RepeatingMessage", PaddleMode::Single,
     [](Counted& c) {
         c.h.store.settings.messages[0] = U"e {REPEAT 1}";
         c.h.reload();
         c.h.at(20'100, [&c] { c.h.keyer.MessageButton_Click(0); });
     }},
    {"AbortedFasterMessage", PaddleMode::Single,
     [](Counted& c) {
         c.h.store.settings.messages[0] = U"{WPM+5}eeeeee";
         c.h.reload();
         c.h.at(20'100, [&c] { c.h.keyer.MessageButton_Click(0); });
         c.h.at(300'300, [&c] { c.h.keyer.Form_KeyDown(kKeyEsc); });
         c.h.at(1'500'700, [&c] { c.h.keyer.Form_KeyPress(U'e'); });
     }},
    {"PortChangedWhileHeld", PaddleMode::IambicA,
     [](Counted& c) {
         press(c, 60'000, 900'000);
         c.h.at(300'500, [&c] { c.h.keyer.Option_Click(1); });
         c.h.at(600'500, [&c] { c.h.keyer.Option_Click(0); });
     }},
};

class RestTable : public ::testing::TestWithParam<Script> {};
INSTANTIATE_TEST_SUITE_P(Scripts, RestTable, ::testing::ValuesIn(kScripts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(RestTable, WritesAsATickingKeyerWithFewerTicks) {
    Counted resting(false);
    Counted ticking(true);
    for (Counted* c : {&resting, &ticking}) {
        c->h.keyer.setKeying({GetParam().mode});
        GetParam().run(*c);
        c->h.runUntil(3'000 * kMs);
    }
    EXPECT_EQ(resting.h.recorder.writes, ticking.h.recorder.writes);
    EXPECT_EQ(resting.h.toneStarts, ticking.h.toneStarts);
    EXPECT_EQ(resting.h.view.history, ticking.h.view.history);
    EXPECT_FALSE(ticking.h.recorder.writes.size() <= 1);
    EXPECT_LT(resting.ticks1 + resting.ticks2, (ticking.ticks1 + ticking.ticks2) / 2);
}

// A port whose status can only be read, like the parallel port's.
class PolledPort : public SimPort {
  public:
    PolledPort() : SimPort(nullptr) {}
    bool contactsPolled() const override { return true; }
};

TEST(Rest, AnIdleKeyerTicksOnlyWhereThePortMustBePolled) {
    Counted sim(false);
    sim.h.runUntil(10'000 * kMs);
    // One tick each after start-up, then rest.
    EXPECT_LE(sim.ticks1, 1);
    EXPECT_LE(sim.ticks2, 1);

    Counted polled(false);
    polled.h.bus.bind(0, std::make_unique<PolledPort>());
    polled.h.runUntil(10'000 * kMs);
    EXPECT_LE(polled.ticks1, 1);
    EXPECT_EQ(polled.ticks2, 9'999);

    // Another port selected: its contacts tell of their changes, so no more polling.
    polled.h.at(10'000'500, [&] { polled.h.keyer.Option_Click(1); });
    polled.h.runUntil(20'000 * kMs);
    EXPECT_LE(polled.ticks2, 10'001);
}

// The sender's key-downs need no paddle tick: contacts open, the key-down watchdog 2 s away.
TEST(Rest, ThePaddleTickRestsWhileTheSenderKeys) {
    Counted c(false);
    c.h.type(U"tttt");
    c.h.runUntil(2'000 * kMs);
    ASSERT_EQ(c.h.keyDownSpans().size(), 4u);
    EXPECT_LE(c.ticks2, 10);
}

// A clock that notes when each wait began.
class NotingClock : public VirtualClock {
  public:
    void waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) override {
        waits.push_back(nowUs());
        VirtualClock::waitUntil(deadlineUs, wakeup);
    }
    std::vector<std::int64_t> waits;
};

// A long tuning carrier: the keying thread still moves every half second, or its guardian would
// take it for stalled with the key line closed.
TEST(Rest, TheLoopStillWakesUnderALongCarrier) {
    NotingClock clock;
    Inbox inbox;
    PortBus bus(clock, std::make_shared<VirtualPaddle>());
    std::vector<double> starts;
    Tone tone(clock, std::make_unique<RecordingTone>(starts));
    RecordingView view;
    Keyer keyer(clock, inbox, bus, tone, view);
    keyer.startUp();
    clock.at(100 * kMs, [&] { inbox.post([&] { keyer.KeyDownFor(5000); }); });
    keyer.loop().run(6'000 * kMs);
    ASSERT_TRUE(keyer.keyLineClosed() == false);
    std::int64_t longest = 0;
    for (std::size_t i = 1; i < clock.waits.size(); ++i) {
        if (clock.waits[i] > 200 * kMs && clock.waits[i] < 5'000 * kMs)
            longest = std::max(longest, clock.waits[i] - clock.waits[i - 1]);
    }
    EXPECT_GT(longest, 0);
    EXPECT_LE(longest, 501 * kMs);
}

TEST(Rest, APaddleContactWakesTheLoop) {
    Harness h;
    h.paddle->setDot(true);
    EXPECT_TRUE(h.inbox.hasActions());
    h.inbox.takeAll();
    h.paddle->setDot(true);  // no change, no wake
    EXPECT_FALSE(h.inbox.hasActions());
    h.paddle->setDot(false);
    EXPECT_TRUE(h.inbox.hasActions());
}

// A contact closed in the middle of a long rest is keyed from the tick the grid puts after it.
TEST(Rest, TheTickAfterAWakeIsOnTheGrid) {
    Counted c(false);
    c.h.keyer.setKeying({PaddleMode::IambicA});
    c.h.runUntil(5'000 * kMs);
    c.h.clock.at(5'000'400, [&] { c.h.paddle->setDot(true); });
    c.h.clock.at(5'030'000, [&] { c.h.paddle->setDot(false); });
    c.h.runUntil(5'500 * kMs);
    ASSERT_FALSE(c.h.keyDownSpans().empty());
    EXPECT_EQ(c.h.keyDownSpans().front().first, 5'001 * kMs);
}

}  // namespace
}  // namespace vadazu::test

// The key and PTT lines are never left closed: a port selected away from, a handler that
// stalls, a device that fails while keying, and the longest elements the keyer times.
#include <gtest/gtest.h>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

std::vector<Write> writesTo(const Harness& h, int address) {
    std::vector<Write> out;
    for (const auto& w : h.keying()) {
        if (w.address == address)
            out.push_back(w);
    }
    return out;
}

// Selecting a port away from mid-element used to leave the port keyed until the watchdog
// opened it two seconds later, and its PTT on for good: the port left is released at once.
TEST(PortSelection, APortLeftMidElementIsReleasedAtOnceAndTheTextGoesOnAtTheNewPort) {
    Harness h(1);  // U = 199 ms: the dash of "t" is 597 ms
    h.type(U"te");
    h.at(400 * kMs, [&] { h.keyer.Option_Click(1); });
    h.runUntil(3000 * kMs);
    EXPECT_EQ(
        writesTo(h, 888),
        (std::vector<Write>{{1000, 888, 2}, {1000, 888, 2}, {200000, 888, 3}, {400000, 888, 0}}));
    // The "e" starts a new transmission there: PTT on, 1 U, the dot, 3 U, off.
    EXPECT_EQ(writesTo(h, 632), (std::vector<Write>{{998000, 632, 2},
                                                    {998000, 632, 2},
                                                    {1197000, 632, 3},
                                                    {1396000, 632, 2},
                                                    {1994000, 632, 0},
                                                    {1994000, 632, 0}}));
    EXPECT_TRUE(h.view.messages.empty());
    EXPECT_FALSE(h.keyer.keyLineClosed());
    EXPECT_EQ(h.view.colours[Control::Command1], kMenuColour);
}

// Selected in the gap before an element: the element is not keyed on the new port, where PTT
// is off.
TEST(PortSelection, AnElementDueAfterTheSelectionIsNotKeyedOnTheNewPort) {
    Harness h(1);
    h.type(U"te");
    h.at(100 * kMs, [&] { h.keyer.Option_Click(1); });  // applied after the sleep, at 200 ms
    h.runUntil(3000 * kMs);
    EXPECT_EQ(writesTo(h, 888),
              (std::vector<Write>{{1000, 888, 2}, {1000, 888, 2}, {200000, 888, 0}}));
    const auto on632 = writesTo(h, 632);
    ASSERT_FALSE(on632.empty());
    EXPECT_EQ(on632.front(), (Write{798000, 632, 2}));
    EXPECT_EQ(h.keyDownSpans().size(), 1u);  // the "e"
}

TEST(PortSelection, TxOnByHandIsReleasedAndTheButtonShowsTheNewPort) {
    Harness h;
    h.keyer.Command1_Click();
    h.keyer.Option_Click(1);
    EXPECT_EQ(h.keying(), (std::vector<Write>{{0, 888, 2}, {0, 888, 0}}));
    EXPECT_EQ(h.state().Predaja, 0);
    EXPECT_EQ(h.view.colours[Control::Command1], kMenuColour);
    h.keyer.Command1_Click();
    EXPECT_EQ(h.keying().back(), (Write{0, 632, 2}));
    EXPECT_EQ(h.state().Predaja, 1);
}

TEST(PortSelection, PttHeldByAPauseIsReleasedAndTheTextGoesOnAtTheNewPortAfterIt) {
    Harness h;
    h.type(U"ee");
    h.at(100 * kMs, [&] { h.keyer.Command2_Click(); });  // pause during the first dot
    h.at(1000 * kMs, [&] { h.keyer.Option_Click(2); });
    h.at(2000 * kMs, [&] { h.keyer.Command2_Click(); });
    h.runUntil(3000 * kMs);
    EXPECT_EQ(writesTo(h, 888).back(), (Write{1000000, 888, 0}));
    const auto on956 = writesTo(h, 956);
    ASSERT_EQ(on956.size(), 6u);
    EXPECT_EQ(on956.front(), (Write{2000000, 956, 2}));
    EXPECT_EQ(on956[2], (Write{2060000, 956, 3}));
    // A transmission of its own there, apart from the first on the sent line.
    EXPECT_EQ(h.view.texts[Control::Text2], U"e e");
}

TEST(PortSelection, APortWithItsLinesOpenIsLeftAsItIs) {
    Harness h;
    h.keyer.Option_Click(1);  // 888 holds the start-up 192
    h.keyer.Option_Click(0);
    EXPECT_TRUE(h.keying().empty());
}

// A handler that stalls with the key line closed: the first paddle tick after it opens the
// line.
TEST(Watchdog, AKeyLineClosedLongerThanTwoSecondsIsOpened) {
    Harness h(1);
    h.type(U"t");
    h.at(300 * kMs, [&] { h.keyer.loop().sleepMs(2500); });
    h.runUntil(4000 * kMs);
    EXPECT_EQ(h.keyDownSpans(),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{200000, 2800000}}));
    ASSERT_EQ(h.view.messages.size(), 1u);
    EXPECT_NE(h.view.messages[0].find("LPT1"), std::string::npos);
    EXPECT_EQ(h.state().Predaja, 0);
    EXPECT_FALSE(h.keyer.keyLineClosed());
}

// A key-down written outside any element, as a faulty handler would write it: the state check
// tells it once, at the paddle tick after it, and the watchdog still opens the line. (Every
// other test on a harness fails on a report.)
TEST(StateCheck, AKeyLineThatNoElementHoldsIsReportedOnce) {
    if (!Keyer::stateChecked())
        GTEST_SKIP() << "built without VADAZU_CHECKS";
    Harness h;
    h.expectStateReports = true;
    h.at(10 * kMs, [&] { KeyerTestAccess::strayKeyDown(h.keyer); });
    h.runUntil(3000 * kMs);
    EXPECT_EQ(h.stateReports,
              std::vector<std::string>{"state check: the key line of LPT1 is closed, but no "
                                       "element, tuning carrier or paddle mark holds it"});
    EXPECT_EQ(h.keyDownSpans(),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{10 * kMs, 2011 * kMs}}));
    EXPECT_FALSE(h.keyer.keyLineClosed());
    EXPECT_EQ(h.keyer.inconsistency(), "");
}

TEST(Watchdog, NormalUseNeverTripsIt) {
    Harness h(1);
    h.type(U"tttt ----- 0000");
    h.paddle->setDash(true);  // held through the whole text as well
    h.runUntil(40 * 1000 * kMs);
    EXPECT_TRUE(h.view.messages.empty());
    // A sender character that runs inside a paddle element's wait lengthens it (at most one
    // character, 7 U), still well inside the limit.
    for (const auto& [down, up] : h.keyDownSpans())
        EXPECT_LE(up - down, 7 * 199 * kMs + kMs);
}

// A device whose writes start failing after `goodWrites`.
class FailingDevice : public LatchingDevice {
  public:
    FailingDevice(int goodWrites, int& closes)
        : LatchingDevice("serial:/dev/ttyUSB0"), left_(goodWrites), closes_(closes) {}
    void close() override { ++closes_; }
    DeviceResult writeData(std::uint8_t v) override {
        if (left_-- <= 0)
            return DeviceResult::failure("serial:/dev/ttyUSB0 was unplugged.");
        latch_ = v;
        return DeviceResult::success();
    }

  private:
    int left_;
    int& closes_;
};

TEST(DeviceFailure, ALostDeviceIsReleasedReportedAndKeyingGoesOnSimulated) {
    Harness h;
    int closes = 0;
    std::vector<std::string> failures;
    h.bus.setFailureHandler([&](int port, const std::string& m) {
        failures.push_back(std::to_string(port) + ": " + m);
    });
    // Fails at the key-down of the "e": after 192 (start-up is over), 2, 2.
    ASSERT_EQ(h.bus.bind(0, std::make_unique<FailingDevice>(2, closes)), "");
    h.type(U"ee");
    h.runUntil(1000 * kMs);
    EXPECT_EQ(failures, std::vector<std::string>{"0: serial:/dev/ttyUSB0 was unplugged."});
    EXPECT_GE(closes, 1);
    EXPECT_TRUE(h.bus.simulated(0));
    // Both characters were still keyed, on the simulated port, and released at the end.
    EXPECT_EQ(h.keyDownSpans().size(), 2u);
    EXPECT_EQ(h.lastValue(), 0);
}

TEST(DeviceFailure, ADeviceThatCannotOpenLeavesThePortSimulated) {
    Harness h;
    class Refusing : public FailingDevice {
      public:
        using FailingDevice::FailingDevice;
        DeviceResult open() override { return DeviceResult::failure("no such device"); }
    };
    int closes = 0;
    EXPECT_EQ(h.bus.bind(2, std::make_unique<Refusing>(0, closes)), "no such device");
    EXPECT_TRUE(h.bus.simulated(2));
}

// A device whose own thread can find it lost (check()), and whose node can be missing when it
// is opened again.
struct DeviceWorld {
    bool gone = false;    // the device's thread found it lost
    bool present = true;  // an open succeeds
    int opens = 0;
    int closes = 0;
    std::vector<std::pair<std::int64_t, int>> writes;  // since the last open
};

class LosableDevice : public LatchingDevice {
  public:
    LosableDevice(DeviceWorld& world, Clock& clock)
        : LatchingDevice("serial:/dev/ttyUSB0"), w_(world), clock_(clock) {}
    DeviceResult open() override {
        if (!w_.present)
            return DeviceResult::failure("missing");
        ++w_.opens;
        w_.gone = false;
        w_.writes.clear();
        latch_ = 0;
        return DeviceResult::success();
    }
    void close() override { ++w_.closes; }
    DeviceResult writeData(std::uint8_t v) override {
        if (w_.gone)
            return DeviceResult::failure("serial:/dev/ttyUSB0 was unplugged.");
        w_.writes.emplace_back(clock_.nowUs(), v);
        latch_ = v;
        return DeviceResult::success();
    }
    DeviceResult check() override {
        return w_.gone ? DeviceResult::failure("serial:/dev/ttyUSB0 was unplugged.")
                       : DeviceResult::success();
    }

  private:
    DeviceWorld& w_;
    Clock& clock_;
};

std::pair<std::int64_t, std::int64_t> firstKeyDown(const Text& text) {
    Harness probe;
    probe.type(text);
    probe.runUntil(2000 * kMs);
    return probe.keyDownSpans().at(0);
}

// Lost mid-dash (the adapter unplugged): the record shows the key line open at once, as it is
// on the wire, and the simulated port goes on from there with PTT as it was.
TEST(DeviceFailure, ALossMidDashIsRecordedAsTheReleaseAndTheRestKeepsItsPtt) {
    const auto [down, up] = firstKeyDown(U"t");
    Harness h;
    DeviceWorld w;
    ASSERT_EQ(h.bus.bind(0, std::make_unique<LosableDevice>(w, h.clock)), "");
    h.type(U"t");
    const std::int64_t lostAt = down + 50 * kMs;
    // The device's thread finds it gone and wakes the keying thread.
    h.at(lostAt, [&] {
        w.gone = true;
        w.present = false;
    });
    h.runUntil(2000 * kMs);
    std::vector<Write> after;
    for (const auto& wr : writesTo(h, 888)) {
        if (wr.us >= lostAt)
            after.push_back(wr);
    }
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0].value, 2);
    EXPECT_LE(after[0].us, lostAt + 2 * kMs);
    // The dash's key-up, with PTT still on; then PTT off.
    EXPECT_EQ(after[1], (Write{up, 888, 2}));
    EXPECT_EQ(after.back().value, 0);
    for (const auto& wr : after)
        EXPECT_EQ(wr.value & 1, 0) << wr;
    EXPECT_TRUE(h.bus.simulated(0));
}

// A device on a port that is not selected: its loss is seen all the same; it is closed (its
// descriptors go, the guardian's copy with them) and the operator is told.
TEST(DeviceFailure, ALossOnAPortNotSelectedIsSeenAndTold) {
    Harness h;
    DeviceWorld w;
    std::vector<std::string> failures;
    h.bus.setFailureHandler([&](int port, const std::string& m) {
        failures.push_back(std::to_string(port) + ": " + m);
    });
    ASSERT_EQ(h.bus.bind(1, std::make_unique<LosableDevice>(w, h.clock)), "");
    h.at(100 * kMs, [&] { w.gone = true; });
    h.runUntil(200 * kMs);
    EXPECT_EQ(failures, std::vector<std::string>{"1: serial:/dev/ttyUSB0 was unplugged."});
    EXPECT_EQ(w.closes, 1);
    EXPECT_TRUE(h.bus.simulated(1));
    EXPECT_TRUE(writesTo(h, 632).empty());
}

// A lost device is tried every second; once it opens it keys its port from the next
// transmission, and the operator is told.
TEST(DeviceFailure, ALostDeviceThatComesBackKeysTheNextTransmission) {
    const auto [down, up] = firstKeyDown(U"e");
    Harness h;
    DeviceWorld w;
    std::vector<std::pair<std::int64_t, std::string>> back;
    h.bus.setReturnHandler([&](int port, const std::string& m) {
        back.emplace_back(h.clock.nowUs(), std::to_string(port) + ": " + m);
    });
    ASSERT_EQ(h.bus.bind(0, std::make_unique<LosableDevice>(w, h.clock)), "");
    h.type(U"e");
    const std::int64_t lostAt = down + 10 * kMs;
    h.at(lostAt, [&] {
        w.gone = true;
        w.present = false;
    });
    h.at(2500 * kMs, [&] { w.present = true; });
    h.runUntil(4000 * kMs);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].second, "0: LPT1: /dev/ttyUSB0 is back");
    // Tried at each second after the loss: missing twice, then there.
    EXPECT_GE(back[0].first, lostAt + 3000 * kMs);
    EXPECT_LE(back[0].first, lostAt + 3000 * kMs + 2 * kMs);
    EXPECT_FALSE(h.bus.simulated(0));
    EXPECT_TRUE(w.writes.empty());
    h.type(U"e");
    h.runUntil(5000 * kMs);
    std::vector<int> values;
    for (const auto& [us, v] : w.writes)
        values.push_back(v);
    EXPECT_EQ(values, (std::vector<int>{2, 2, 3, 2, 0, 0}));
}

// Text under way when the device is back goes on simulated to its end: the device takes the
// port between transmissions, never in the middle of one.
TEST(DeviceFailure, ADeviceThatComesBackWaitsForTheTransmissionUnderWayToEnd) {
    const auto [down, up] = firstKeyDown(U"e");
    Harness h;
    DeviceWorld w;
    std::vector<std::int64_t> back;
    h.bus.setReturnHandler([&](int, const std::string&) { back.push_back(h.clock.nowUs()); });
    ASSERT_EQ(h.bus.bind(0, std::make_unique<LosableDevice>(w, h.clock)), "");
    h.type(U"eeeeeeeeeeeeeeeeeeee");  // 20 × 4 U = 4.8 s
    h.at(down + 10 * kMs, [&] { w.gone = true; });
    h.runUntil(8000 * kMs);
    EXPECT_EQ(h.keyDownSpans().size(), 20u);
    ASSERT_EQ(back.size(), 1u);
    const auto on888 = writesTo(h, 888);
    ASSERT_FALSE(on888.empty());
    EXPECT_EQ(on888.back().value, 0);
    EXPECT_GE(back[0], on888.back().us);
    EXPECT_LE(back[0], on888.back().us + PortBus::kRetryUs + 2 * kMs);
    EXPECT_EQ(w.opens, 2);
}

}  // namespace
}  // namespace vadazu::test

namespace vadazu::test {
namespace {

// The key-down span of a typed "e", with an action that takes `costMs` (a long paste) posted
// `beforeEdgeMs` before its key-up.
std::pair<std::int64_t, std::int64_t> eWithASlowAction(std::int64_t beforeEdgeMs,
                                                       std::int64_t costMs) {
    Harness probe;
    probe.type(U"e");
    probe.runUntil(1000 * kMs);
    const auto [down, up] = probe.keyDownSpans().at(0);
    Harness h;
    h.type(U"e");
    h.at(up - beforeEdgeMs * kMs, [&h, costMs] { h.keyer.loop().sleepMs(costMs); });
    h.runUntil(1000 * kMs);
    return h.keyDownSpans().at(0);
}

TEST(ToneWait, AnActionNeverStartsSoCloseToAnEdgeThatItDelaysIt) {
    Harness probe;
    probe.type(U"e");
    probe.runUntil(1000 * kMs);
    const auto expected = probe.keyDownSpans().at(0);
    // Within 2 ms of the key-up, an action longer than what is left waits until the edge has
    // been written.
    EXPECT_EQ(eWithASlowAction(1, 2), expected);
    EXPECT_EQ(eWithASlowAction(2, 3), expected);
    // Further away it runs at once, and fits before the edge.
    EXPECT_EQ(eWithASlowAction(10, 2), expected);
}

// A device that writes on a thread of its own is told when each key edge of the text is due,
// before the edge's wait, so that its thread can be awake for it; nothing else is told.
class EdgeTold : public LatchingDevice {
  public:
    explicit EdgeTold(Clock& clock) : LatchingDevice("serial:/dev/ttyUSB0"), clock_(clock) {}
    DeviceResult writeData(std::uint8_t v) override {
        if ((v & 1) != (latch_ & 1))
            edges.push_back(clock_.nowUs());
        latch_ = v;
        return DeviceResult::success();
    }
    void edgeDue(std::int64_t inUs) override {
        told.push_back({clock_.nowUs(), clock_.nowUs() + inUs});
    }

    struct Told {
        std::int64_t atUs;
        std::int64_t dueUs;
    };
    std::vector<Told> told;
    std::vector<std::int64_t> edges;  // key-line changes, when written

  private:
    Clock& clock_;
};

TEST(EdgeHint, EveryKeyEdgeOfTheTextIsToldBeforeItsWait) {
    Harness h;
    auto owned = std::make_unique<EdgeTold>(h.clock);
    EdgeTold& device = *owned;
    ASSERT_EQ(h.bus.bind(0, std::move(owned)), "");
    h.type(U"ea t");
    h.runUntil(3000 * kMs);
    ASSERT_EQ(device.edges.size(), 8u);  // e, a (dot, dash), t: a down and an up each
    ASSERT_EQ(device.told.size(), device.edges.size());
    for (std::size_t i = 0; i < device.edges.size(); ++i) {
        EXPECT_EQ(device.told[i].dueUs, device.edges[i]) << i;
        // Told when the element before it was keyed, far enough ahead to wake for it.
        EXPECT_GE(device.edges[i] - device.told[i].atUs, 10 * kMs) << i;
    }
}

}  // namespace
}  // namespace vadazu::test

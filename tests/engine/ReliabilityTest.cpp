// The key line is never left closed: a port selected away from mid-element, a device that
// fails while keying, and the longest elements the keyer times.
#include <gtest/gtest.h>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

TEST(Watchdog, APortSelectedAwayFromMidElementIsOpenedAfterTwoSeconds) {
    Harness h(1);  // U = 199 ms: the dash of "t" is 597 ms
    h.type(U"t");
    h.at(400 * kMs, [&] { h.keyer.Option_Click(1); });
    h.runUntil(3000 * kMs);
    // 888 keyed at 200 ms and left so by the selection; the watchdog opens it.
    std::vector<Write> on888;
    for (const auto& w : h.keying()) {
        if (w.address == 888)
            on888.push_back(w);
    }
    ASSERT_FALSE(on888.empty());
    EXPECT_EQ(on888.back().value, 0);
    EXPECT_GT(on888.back().us, 2200 * kMs);
    EXPECT_LE(on888.back().us, 2202 * kMs);
    ASSERT_EQ(h.view.messages.size(), 1u);
    EXPECT_NE(h.view.messages[0].find("LPT1"), std::string::npos);
    EXPECT_FALSE(h.keyer.keyLineClosed());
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
class FailingDevice : public PortDevice {
  public:
    FailingDevice(int goodWrites, int& closes) : left_(goodWrites), closes_(closes) {}
    std::string name() const override { return "serial:/dev/ttyUSB0"; }
    DeviceResult open() override { return DeviceResult::success(); }
    void close() override { ++closes_; }
    DeviceResult writeData(std::uint8_t v) override {
        if (left_-- <= 0)
            return DeviceResult::failure("serial:/dev/ttyUSB0 was unplugged.");
        latch_ = v;
        return DeviceResult::success();
    }
    DeviceResult readData(std::uint8_t& v) override {
        v = latch_;
        return DeviceResult::success();
    }
    DeviceResult readStatus(std::uint8_t& v) override {
        v = kStatusIdle;
        return DeviceResult::success();
    }

  private:
    int left_;
    int& closes_;
    std::uint8_t latch_ = 0;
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

}  // namespace
}  // namespace vadazu::test

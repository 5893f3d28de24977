// The transmission's schedule in virtual time, on a port whose every write takes time: each edge
// is due a duration after the one before it, never after a write returned.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

constexpr std::int64_t U = 60 * kMs;  // speed 140

// A simulated port whose data writes take virtual time: `costUs` of the write it is given (its
// ordinal among the port's writes, from 0).
class SlowPort : public SimPort {
  public:
    SlowPort(VirtualClock& clock, std::function<std::int64_t(int)> costUs)
        : SimPort(nullptr), clock_(clock), costUs_(std::move(costUs)) {}
    DeviceResult writeData(std::uint8_t value) override {
        clock_.advance(costUs_(writes_++));
        return SimPort::writeData(value);
    }

  private:
    VirtualClock& clock_;
    std::function<std::int64_t(int)> costUs_;
    int writes_ = 0;
};

// What the record holds of each write: when it was due and when it returned.
class TimedRecorder : public WriteRecorder {
  public:
    struct Line {
        std::int64_t dueUs;
        std::int64_t writtenUs;
        int value;
    };
    void recordWrite(std::int64_t timeUs, int, int value) override {
        lines.push_back({timeUs, timeUs, value});
    }
    void recordTimedWrite(std::int64_t dueUs, std::int64_t timeUs, int, int value) override {
        lines.push_back({dueUs, timeUs, value});
    }
    std::vector<Line> lines;
};

struct Record {
    std::vector<TimedRecorder::Line> lines;
    // Times at which the key line changed, as written (the write's return).
    std::vector<std::int64_t> keyEdges() const {
        std::vector<std::int64_t> out;
        int last = 0;
        for (const auto& l : lines) {
            if ((l.value & 1) != (last & 1))
                out.push_back(l.writtenUs);
            last = l.value;
        }
        return out;
    }
};

Record send(const Text& text, std::function<std::int64_t(int)> costUs, std::int64_t untilUs) {
    Harness h;
    TimedRecorder record;
    h.bus.setRecorder(&record);
    h.bus.bind(0, std::make_unique<SlowPort>(h.clock, std::move(costUs)));
    h.type(text);
    h.runUntil(untilUs);
    EXPECT_FALSE(h.keyer.keyLineClosed());
    return {record.lines};
}

// Intervals between consecutive edges.
std::vector<std::int64_t> intervals(const std::vector<std::int64_t>& edges) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 1; i < edges.size(); ++i)
        out.push_back(edges[i] - edges[i - 1]);
    return out;
}

class WriteCost : public ::testing::TestWithParam<std::int64_t> {};
INSTANTIATE_TEST_SUITE_P(Schedule, WriteCost, ::testing::Values(0, 200, 500, 1000, 20 * kMs));

// Every edge is as late as one write: marks, gaps (one unit, character, word) keep their lengths
// to the microsecond, and each record line says the write was due its cost before it returned.
TEST_P(WriteCost, EveryIntervalKeepsItsLengthWhateverAWriteCosts) {
    const std::int64_t cost = GetParam();
    const Text text = U"paris ab";
    const Record onTime = send(
        text, [](int) { return 0; }, 8000 * kMs);
    const Record slow = send(
        text, [cost](int) { return cost; }, 8000 * kMs);
    const std::vector<std::int64_t> expected = intervals(onTime.keyEdges());
    ASSERT_EQ(expected.size(), 2u * 20 - 1);  // 14 marks of PARIS, 2 of A, 4 of B
    EXPECT_EQ(intervals(slow.keyEdges()), expected);
    ASSERT_EQ(slow.keyEdges().size(), onTime.keyEdges().size());
    EXPECT_EQ(slow.keyEdges().front() - onTime.keyEdges().front(), cost);
    for (const auto& l : slow.lines)
        EXPECT_EQ(l.writtenUs - l.dueUs, cost) << "value " << l.value << " at " << l.writtenUs;
}

// A key-down written 30 ms late (half a dot) shortens that dot and nothing else; one that takes
// longer than the dot after it (70 ms) starts the schedule again from its return: the dot keeps
// its length and everything after it comes that much later.
TEST(Schedule, AWriteThatOverrunsItsElementDelaysOnlyWhatFollows) {
    // Writes: PTT twice, then down, up, down, up, down, up of "s".
    const auto costOfSecondKeyDown = [](std::int64_t us) {
        return [us](int write) { return write == 4 ? us : std::int64_t{0}; };
    };
    const std::vector<std::int64_t> due = send(
                                              U"s", [](int) { return 0; }, 800 * kMs)
                                              .keyEdges();
    ASSERT_EQ(due.size(), 6u);

    std::vector<std::int64_t> late = due;
    late[2] += 30 * kMs;
    EXPECT_EQ(send(U"s", costOfSecondKeyDown(30 * kMs), 800 * kMs).keyEdges(), late);

    std::vector<std::int64_t> overrun = due;
    for (std::size_t i = 2; i < overrun.size(); ++i)
        overrun[i] += 70 * kMs;
    EXPECT_EQ(send(U"s", costOfSecondKeyDown(70 * kMs), 800 * kMs).keyEdges(), overrun);
}

// A window whose sent line takes virtual time to show: the tick that sends a character ends
// that much later than its last sleep.
class SlowView : public RecordingView {
  public:
    SlowView(VirtualClock& clock, std::int64_t costUs) : clock_(clock), costUs_(costUs) {}
    void setText(Control c, const Text& t) override {
        if (c == Control::Text2)
            clock_.advance(costUs_);
        RecordingView::setText(c, t);
    }

  private:
    VirtualClock& clock_;
    std::int64_t costUs_;
};

// The character gap is 4 U and one timer interval from the last key-up, however late the tick
// between ends (up to one interval more).
TEST(Schedule, ALateTickDoesNotLengthenTheCharacterGap) {
    for (const std::int64_t viewCostUs : {std::int64_t{0}, std::int64_t{300}, std::int64_t{1500}}) {
        VirtualClock clock;
        Inbox inbox;
        PortBus bus{clock, std::make_shared<VirtualPaddle>()};
        Tone tone{clock, nullptr};
        SlowView view{clock, viewCostUs};
        TestStore store;
        store.settings = settingsAt(140);
        Keyer keyer{clock, inbox, bus, tone, view};
        keyer.setSettingsStore(&store);
        Recorder recorder;
        bus.setRecorder(&recorder);
        keyer.startUp();
        for (char32_t c : Text(U"eee"))
            keyer.Form_KeyPress(c);
        keyer.loop().run(2000 * kMs);
        std::vector<std::int64_t> downs;
        for (const Write& w : recorder.writes) {
            if (w.value == 3)
                downs.push_back(w.us);
        }
        ASSERT_EQ(downs.size(), 3u) << viewCostUs;
        // Key-down to key-down: the dot, then 4 U and the tick.
        EXPECT_EQ(downs[1] - downs[0], 5 * U + kMs) << "sent line costing " << viewCostUs << " us";
        EXPECT_EQ(downs[2] - downs[1], 5 * U + kMs) << "sent line costing " << viewCostUs << " us";
    }
}

}  // namespace
}  // namespace vadazu::test

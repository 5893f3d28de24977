// The engine on the real clock and the simulated port, no window: "e" is keyed at the times
// of the timing table within a millisecond plus the tick, and a stop releases the lines within
// 5 ms wherever it finds the keyer. A loaded machine can delay one run; the check passes when
// one of a few runs is on time, and says what it saw otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/KeyingThread.h"
#include "platform/LinuxClock.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

class LockedRecorder : public WriteRecorder {
  public:
    void recordWrite(std::int64_t us, int address, int value) override {
        std::lock_guard lock(mutex_);
        writes_.push_back({us, address, value});
    }
    std::vector<Write> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

  private:
    std::mutex mutex_;
    std::vector<Write> writes_;
};

// The keyer on the program's clock and a simulated port, its keying thread started.
struct RealRig {
    explicit RealRig(int unitMs) {
        bus.setRecorder(&recorder);
        keyer.startUp();
        keyer.setSpeed(speedOfUnitMs(unitMs));
        thread.start();
    }
    LinuxClock clock{false};
    Inbox inbox;
    std::shared_ptr<VirtualPaddle> paddle = std::make_shared<VirtualPaddle>();
    PortBus bus{clock, paddle};
    LockedRecorder recorder;
    Tone tone{clock, nullptr};
    NullView view;
    Keyer keyer{clock, inbox, bus, tone, view};
    KeyingThread thread{keyer, inbox};
};

// Returns an empty string when "e" was keyed on time, else what was wrong.
std::string sendOneE(int unitMs) {
    RealRig rig(unitMs);
    KeyingThread& thread = rig.thread;
    LockedRecorder& recorder = rig.recorder;
    thread.post([](Keyer& k) { k.Form_KeyPress(U'e'); });
    std::this_thread::sleep_for(std::chrono::milliseconds(6 * unitMs + 20));
    thread.stop();

    std::vector<Write> w = recorder.writes();
    std::vector<int> values;
    for (const auto& x : w)
        values.push_back(x.value);
    std::ostringstream why;
    // 192, PTT on twice, key down, key up, off twice, and 0 from the stop.
    if (values != std::vector<int>{192, 2, 2, 3, 2, 0, 0, 0}) {
        why << "values:";
        for (int v : values)
            why << ' ' << v;
        return why.str();
    }
    const std::int64_t U = unitMs * 1000;
    const std::int64_t tick = 1000;
    const std::int64_t tolerance = 1000 + tick;
    const std::int64_t t = w[1].us;
    const std::array<std::pair<std::int64_t, std::int64_t>, 3> checks{
        {{w[3].us - t, U}, {w[4].us - t, 2 * U}, {w[5].us - t, 5 * U + tick}}};
    for (const auto& [got, want] : checks) {
        if (got < want || got > want + tolerance) {
            why << "edge at " << got << " us, expected " << want << " us";
            return why.str();
        }
    }
    return {};
}

TEST(RealClock, OneEIsKeyedAtTheTableTimes) {
    std::string last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        last = sendOneE(50);
        if (last.empty())
            return;
    }
    FAIL() << last;
}

// Where the keying thread is stopped: after the `nth` write of `value` (counting start-up's
// 192), `afterMs` later.
struct StopCase {
    const char* name;
    char32_t typed;
    bool pause;  // pause as soon as the transmitter is on
    int value;
    int nth;
    int afterMs;
};

inline std::ostream& operator<<(std::ostream& os, const StopCase& c) {
    return os << c.name;
}

// Returns an empty string when the stop was followed by 0 within 5 ms, else what was wrong.
std::string stopAt(const StopCase& c) {
    constexpr int kUnitMs = 100;
    RealRig rig(kUnitMs);
    KeyingThread& thread = rig.thread;
    LockedRecorder& recorder = rig.recorder;
    LinuxClock& clock = rig.clock;
    const char32_t typed = c.typed;
    thread.post([typed](Keyer& k) {
        k.Form_KeyPress(typed);
        k.Form_KeyPress(typed);
    });

    const auto seen = [&](int value, int nth) -> std::int64_t {
        int n = 0;
        for (const auto& w : recorder.writes()) {
            if (w.value == value && ++n == nth)
                return w.us;
        }
        return -1;
    };
    const std::int64_t giveUpUs = clock.nowUs() + 3'000'000;
    bool paused = false;
    std::int64_t markUs = -1;
    while (markUs < 0 && clock.nowUs() < giveUpUs) {
        if (c.pause && !paused && seen(2, 1) >= 0) {
            thread.post([](Keyer& k) { k.Command2_Click(); });
            paused = true;
        }
        markUs = seen(c.value, c.nth);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (markUs < 0)
        return "the write to stop after never came";
    const std::int64_t stopUs = markUs + c.afterMs * 1000;
    while (clock.nowUs() < stopUs)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::int64_t requestedUs = clock.nowUs();
    thread.stop();

    const std::vector<Write> w = recorder.writes();
    std::ostringstream why;
    if (w.empty() || w.back().value != 0)
        return "the last write is not 0";
    if (w.size() < 2 || w[w.size() - 2].us >= requestedUs)
        why << "a write other than 0 after the stop; ";
    else if (w[w.size() - 2].value == 0)
        why << "the lines were already open at the stop; ";
    if (c.pause &&
        std::count_if(w.begin(), w.end(), [](const Write& x) { return x.value == 3; }) != 1)
        why << "the pause did not hold the sending; ";
    const std::int64_t lateUs = w.back().us - requestedUs;
    if (lateUs > 5000)
        why << "0 came " << lateUs << " us after the stop";
    return why.str();
}

class StopTable : public ::testing::TestWithParam<StopCase> {};

// U = 100 ms; two characters typed, so the stop always comes in the middle of sending.
INSTANTIATE_TEST_SUITE_P(RealClock, StopTable,
                         ::testing::Values(
                             // 192, PTT on twice, then the 1 U before the dot.
                             StopCase{"InTheGapBeforeAnElement", U'e', false, 2, 2, 50},
                             // The key-up is the third 2; the 3 U after the character follow.
                             StopCase{"InTheGapAfterACharacter", U'e', false, 2, 3, 100},
                             // The first space's 3 U of silence, after its 1 U.
                             StopCase{"InAWordSpace", U' ', false, 2, 2, 200},
                             // The dot is finished, then the sender stands still with PTT on.
                             StopCase{"DuringAPause", U'e', true, 2, 3, 500},
                             StopCase{"DuringAKeyDown", U't', false, 3, 1, 100}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(StopTable, ReleasesTheLinesWithin5Ms) {
    std::string last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        last = stopAt(GetParam());
        if (last.empty())
            return;
    }
    FAIL() << last;
}

}  // namespace
}  // namespace vadazu::test

// The engine on the real clock and the simulated port, no window: "e" is keyed at the times
// of the timing table within a millisecond plus the tick. A loaded machine can delay one run;
// the check passes when one of a few runs is on time, and says what it saw otherwise.
#include <gtest/gtest.h>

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

// Returns an empty string when "e" was keyed on time, else what was wrong.
std::string sendOneE(int unitMs) {
    LinuxClock clock(false);
    Inbox inbox;
    auto paddle = std::make_shared<VirtualPaddle>();
    PortBus bus(clock, paddle);
    LockedRecorder recorder;
    bus.setRecorder(&recorder);
    Tone tone(clock, nullptr);
    NullView view;
    Keyer keyer(clock, inbox, bus, tone, view);
    keyer.startUp();
    keyer.SpinButton1.setValue(200 - unitMs);
    KeyingThread thread(keyer, inbox);
    thread.start();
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

}  // namespace
}  // namespace vadazu::test

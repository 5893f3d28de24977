// The iambic keyer against libcw's: the same scripted paddle timelines, the same elements.
// libcw keys on its own generator thread in real time, so its side only gives the order of the
// elements (a mark under two units is a dot); the times of ours are checked exactly in virtual
// time by the keyer mode tables. Every contact change falls at least a quarter unit away from
// an element's edge, far outside the scheduling jitter of a test machine.
#include <gtest/gtest.h>
#include <libcw.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

constexpr int kWpm = 30;
constexpr int kUnitMs = 1200 / kWpm;
constexpr int kQuarterMs = kUnitMs / 4;

struct Contact {
    int quarter;  // quarter units after the start
    bool dot;
    bool dash;
};

struct OracleCase {
    const char* name;
    std::vector<Contact> script;
    const char* modeA;  // what both keyers key in mode A, and in mode B
    const char* modeB;
    // Where libcw keys otherwise (nullptr: the same). libcw's mode A keeps its paddle latches
    // when a squeeze is let go of, so it still keys the element remembered during the squeeze,
    // as its mode B does. The field's mode A ends with the element in progress (only mode B
    // adds the one opposite element); vadazu keys that.
    const char* libcwA = nullptr;
    const char* libcwB = nullptr;
};

const OracleCase kCases[] = {
    {"DotHeld", {{0, true, false}, {10, false, false}}, "..", ".."},
    {"DashHeld", {{0, false, true}, {18, false, false}}, "--", "--"},
    {"Squeeze", {{0, true, false}, {2, true, true}, {26, false, false}}, ".-.", ".-.-", ".-.-"},
    {"SqueezeReleasedInTheDot",
     {{0, true, false}, {2, true, true}, {3, false, false}},
     ".",
     ".-",
     ".-"},
    {"SqueezeReleasedInTheDash",
     {{0, true, false}, {2, true, true}, {14, false, false}},
     ".-",
     ".-.",
     ".-."},
    {"DashFirstSqueeze",
     {{0, false, true}, {2, true, true}, {30, false, false}},
     "-.-",
     "-.-.",
     "-.-."},
    {"DotMemory",
     {{0, false, true}, {2, false, false}, {4, true, false}, {6, false, false}},
     "-.",
     "-."},
    {"DashMemory",
     {{0, true, false}, {1, false, false}, {2, false, true}, {3, false, false}},
     ".-",
     ".-"},
};

std::string elementsOf(const std::vector<std::pair<std::int64_t, std::int64_t>>& spans,
                       std::int64_t unitUs) {
    std::string out;
    for (const auto& [down, up] : spans)
        out += up - down < 2 * unitUs ? '.' : '-';
    return out;
}

std::string ours(PaddleMode mode, const std::vector<Contact>& script) {
    Harness h(200 - kUnitMs);
    h.keyer.setKeying({mode});
    const std::int64_t start = 10 * kMs;
    for (const Contact& k : script) {
        h.clock.at(start + k.quarter * kQuarterMs * kMs, [&h, k] {
            h.paddle->setDot(k.dot);
            h.paddle->setDash(k.dash);
        });
    }
    h.runUntil(start + 100 * kUnitMs * kMs);
    return elementsOf(h.keyDownSpans(), kUnitMs * kMs);
}

// libcw's keyer on its null audio output, keying a callback.
class Libcw {
  public:
    Libcw() {
        ok_ = cw_generator_new(CW_AUDIO_NULL, nullptr) != 0;
        if (!ok_)
            return;
        cw_register_keying_callback(&Libcw::onKey, this);
        ok_ = cw_generator_start() != 0 && cw_set_send_speed(kWpm) != 0 && cw_set_gap(0) != 0 &&
              cw_set_weighting(50) != 0;
    }
    ~Libcw() {
        cw_generator_stop();
        cw_generator_delete();
    }
    bool ok() const { return ok_; }

    std::string run(bool modeB, const std::vector<Contact>& script) {
        if (modeB) {
            cw_enable_iambic_curtis_mode_b();
        } else {
            cw_disable_iambic_curtis_mode_b();
        }
        cw_reset_keyer();
        {
            std::lock_guard lock(mutex_);
            edges_.clear();
        }
        const auto start = Clock::now();
        for (const Contact& k : script) {
            std::this_thread::sleep_until(start +
                                          std::chrono::milliseconds(k.quarter * kQuarterMs));
            cw_notify_keyer_paddle_event(k.dot, k.dash);
        }
        cw_wait_for_keyer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * kUnitMs));
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        std::int64_t down = -1;
        for (const auto& [us, closed] : edges_) {
            if (closed && down < 0)
                down = us;
            if (!closed && down >= 0) {
                spans.emplace_back(down, us);
                down = -1;
            }
        }
        return elementsOf(spans, kUnitMs * kMs);
    }

  private:
    using Clock = std::chrono::steady_clock;
    static void onKey(void* self, int state) {
        auto* me = static_cast<Libcw*>(self);
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
                .count();
        std::lock_guard lock(me->mutex_);
        me->edges_.emplace_back(us, state != 0);
    }

    bool ok_ = false;
    std::mutex mutex_;
    std::vector<std::pair<std::int64_t, bool>> edges_;
};

TEST(LibcwOracle, SameElementsFromTheSameTimelines) {
    Libcw libcw;
    ASSERT_TRUE(libcw.ok()) << "libcw could not start a generator on null audio";
    for (const OracleCase& c : kCases) {
        EXPECT_EQ(ours(PaddleMode::IambicA, c.script), c.modeA) << c.name << ", mode A";
        EXPECT_EQ(ours(PaddleMode::IambicB, c.script), c.modeB) << c.name << ", mode B";
        EXPECT_EQ(libcw.run(false, c.script), c.libcwA ? c.libcwA : c.modeA)
            << c.name << ", libcw mode A";
        EXPECT_EQ(libcw.run(true, c.script), c.libcwB ? c.libcwB : c.modeB)
            << c.name << ", libcw mode B";
    }
}

}  // namespace
}  // namespace vadazu::test

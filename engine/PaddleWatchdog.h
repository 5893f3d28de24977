#pragma once
// A paddle contact closed without a break for longer than any operator holds it (a shorted
// cable, something lying on the paddle) would key the transmitter for ever. As hardware keyers
// do, the paddle stops keying after 128 dots with their spaces (a dash counts as two) from one
// contact without a break, about 15 s at 20 WPM, until the contact opens.
#include <algorithm>
#include <cstdint>

namespace vadazu {

class PaddleWatchdog {
  public:
    static constexpr int kLimitDots = 128;

    enum class Verdict {
        Key,      // key the element the contacts ask for, if any
        Held,     // stuck: key nothing
        Tripped,  // stuck from this element on: key nothing, and tell the operator
    };

    // One sample of the status register, before its element is keyed.
    Verdict poll(int status, bool dot, bool dash);
    // For the keyer modes, which sample the contacts every tick and time the elements
    // themselves: a contact closed without a break for as long as 128 dots with their spaces.
    Verdict pollHeld(bool closed, std::int64_t nowUs, int unitMs);
    void reset() {
        last_ = -1;
        dots_ = 0;
        stuck_ = false;
        closedSinceUs_ = -1;
    }
    bool stuck() const { return stuck_; }

  private:
    int last_ = -1;
    int dots_ = 0;
    bool stuck_ = false;
    std::int64_t closedSinceUs_ = -1;
};

inline PaddleWatchdog::Verdict PaddleWatchdog::poll(int status, bool dot, bool dash) {
    // Any other sample between two elements (the contact open, the other one) is a break.
    if (status != last_ || !(dot || dash)) {
        reset();
        last_ = status;
    }
    if (!(dot || dash))
        return Verdict::Key;
    if (stuck_)
        return Verdict::Held;
    const int weight = dash ? 2 : 1;
    if (dots_ + weight > kLimitDots) {
        stuck_ = true;
        return Verdict::Tripped;
    }
    dots_ += weight;
    return Verdict::Key;
}

inline PaddleWatchdog::Verdict PaddleWatchdog::pollHeld(bool closed, std::int64_t nowUs,
                                                        int unitMs) {
    if (!closed) {
        reset();
        return Verdict::Key;
    }
    if (closedSinceUs_ < 0)
        closedSinceUs_ = nowUs;
    if (stuck_)
        return Verdict::Held;
    const std::int64_t limitUs = std::int64_t{kLimitDots} * 2 * std::max(unitMs, 1) * 1000;
    if (nowUs - closedSinceUs_ > limitUs) {
        stuck_ = true;
        return Verdict::Tripped;
    }
    return Verdict::Key;
}

}  // namespace vadazu

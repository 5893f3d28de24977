#pragma once
// The keyer's time. The real clock (platform/) is monotonic; the virtual clock of the tests
// moves at once.
#include <cstdint>
#include <limits>

namespace vadazu {

class Wakeup;

class Clock {
  public:
    // A deadline that never comes: the wait ends only on a stop or an action.
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    virtual ~Clock() = default;
    virtual std::int64_t nowUs() = 0;
    // Blocks until nowUs() >= deadlineUs, or earlier once `wakeup` is woken.
    virtual void waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) = 0;
    // The same for a wait whose end is a key edge: a clock may take more care to be on time.
    virtual void waitUntilEdge(std::int64_t deadlineUs, Wakeup& wakeup) {
        waitUntil(deadlineUs, wakeup);
    }
    // A wait that ends just before a key edge: as prompt as an edge wait, but it need not end
    // to the microsecond.
    virtual void waitUntilNearEdge(std::int64_t deadlineUs, Wakeup& wakeup) {
        waitUntil(deadlineUs, wakeup);
    }
    // How long before its deadline an edge wait starts taking that care. A timer tick due that
    // close before a key edge is waited for as an edge too, or it would make the edge late.
    virtual std::int64_t edgeLeadUs() const { return 0; }
    // Called once on the keying thread before it starts (timer slack, priority).
    virtual void prepareKeyingThread() {}
};

}  // namespace vadazu

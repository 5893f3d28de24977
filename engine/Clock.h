#pragma once
// The keyer's time. The real clock is monotonic; the virtual clock of the tests moves at once.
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
    // How long before its deadline an edge wait starts taking that care. A timer tick due that
    // close before a key edge is waited for as an edge too, or it would make the edge late.
    virtual std::int64_t edgeLeadUs() const { return 0; }
    // Called once on the keying thread before it starts (timer slack, priority).
    virtual void prepareKeyingThread() {}
};

// Monotonic clock with absolute deadlines; microseconds count from its construction.
class SteadyClock : public Clock {
  public:
    // A wake-up from the kernel comes tens of microseconds late: an edge is slept for until
    // this long before it, and the rest is spun.
    static constexpr std::int64_t kEdgeSpinUs = 100;

    SteadyClock();
    std::int64_t nowUs() override;
    void waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) override;
    void waitUntilEdge(std::int64_t deadlineUs, Wakeup& wakeup) override;
    std::int64_t edgeLeadUs() const override { return kEdgeSpinUs; }
    // Time zero on the steady clock, in nanoseconds.
    std::int64_t epochNs() const { return epochNs_; }

  private:
    std::int64_t epochNs_;
};

}  // namespace vadazu

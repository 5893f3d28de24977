#pragma once
// The keyer's time. The real clock is monotonic; the virtual clock of the tests moves at once.
#include <cstdint>

namespace vadazu {

class Inbox;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t nowUs() = 0;
    // Blocks until nowUs() >= deadlineUs, or earlier when the inbox is asked to stop or, with
    // wakeOnActions, receives an action.
    virtual void waitUntil(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) = 0;
    // Called once on the keying thread before it starts (timer slack, priority).
    virtual void prepareKeyingThread() {}
};

// Monotonic clock with absolute deadlines; microseconds count from its construction.
class SteadyClock : public Clock {
  public:
    SteadyClock();
    std::int64_t nowUs() override;
    void waitUntil(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) override;

  private:
    std::int64_t epochNs_;
};

}  // namespace vadazu

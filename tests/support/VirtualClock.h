#pragma once
// Virtual time for the tests and the bench: a wait moves time to its deadline at once, and scripted
// events (operator actions, paddle contacts) happen at their given times on the way.
#include <cstdint>
#include <functional>
#include <map>

#include "engine/Clock.h"

namespace vadazu {

class VirtualClock : public Clock {
  public:
    std::int64_t nowUs() override { return nowUs_; }
    void waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) override;

    // Runs `event` on the waiting thread once virtual time reaches `atUs`, and wakes the waiter
    // after it. Events at the same time run in the order they were scheduled.
    void at(std::int64_t atUs, std::function<void()> event);
    // Time that passes inside a call, as a device's write takes it: events due meanwhile run at
    // the next wait.
    void advance(std::int64_t us) { nowUs_ += us; }

  private:
    std::int64_t nowUs_ = 0;
    std::multimap<std::int64_t, std::function<void()>> events_;
};

}  // namespace vadazu

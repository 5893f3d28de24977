#include "tests/support/VirtualClock.h"

#include "engine/Wakeup.h"

namespace vadazu {

void VirtualClock::at(std::int64_t atUs, std::function<void()> event) {
    events_.emplace(atUs, std::move(event));
}

void VirtualClock::waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) {
    for (;;) {
        if (wakeup.woken())
            return;
        if (events_.empty() || events_.begin()->first > deadlineUs) {
            if (deadlineUs > nowUs_)
                nowUs_ = deadlineUs;
            return;
        }
        auto it = events_.begin();
        if (it->first > nowUs_)
            nowUs_ = it->first;
        auto event = std::move(it->second);
        events_.erase(it);
        event();
        // Whatever it did is an input, as everything the program's loop hears of is.
        wakeup.wake();
    }
}

}  // namespace vadazu

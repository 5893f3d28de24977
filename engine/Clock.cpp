/*
 * Measures microseconds from the clock's construction on the monotonic clock and sleeps until such
 * times; an edge wait sleeps to kEdgeSpinUs before its deadline, then polls.
 */
#include "engine/Clock.h"

#include <chrono>

#include "engine/Wakeup.h"

namespace vadazu {

namespace {
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

SteadyClock::SteadyClock() : epochNs_(steadyNs()) {}

std::int64_t SteadyClock::nowUs() {
    // Truncates to whole microseconds: 1999 ns after the epoch reads as 1.
    return (steadyNs() - epochNs_) / 1000;
}

void SteadyClock::waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) {
    // Caught first, since kNever * 1000 would overflow.
    if (deadlineUs == kNever) {
        wakeup.blockUntil(std::chrono::steady_clock::time_point::max());
        return;
    }
    const std::chrono::steady_clock::time_point deadline{
        std::chrono::nanoseconds(epochNs_ + deadlineUs * 1000)};
    if (std::chrono::steady_clock::now() >= deadline)
        return;
    wakeup.blockUntil(deadline);
}

void SteadyClock::waitUntilEdge(std::int64_t deadlineUs, Wakeup& wakeup) {
    // Less kEdgeSpinUs, kNever would no longer be recognised by waitUntil.
    if (deadlineUs == kNever) {
        waitUntil(deadlineUs, wakeup);
        return;
    }
    if (nowUs() < deadlineUs - kEdgeSpinUs) {
        waitUntil(deadlineUs - kEdgeSpinUs, wakeup);
        // Woken early by an action or a stop: the caller looks, and waits again if it must.
        if (nowUs() < deadlineUs - kEdgeSpinUs)
            return;
    }
    // Polled, not slept, so a late thread wake-up within the margin does not delay the edge.
    while (nowUs() < deadlineUs) {
        if (wakeup.woken())
            return;
    }
}

}  // namespace vadazu

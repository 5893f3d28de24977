#include "engine/Clock.h"

#include <chrono>

#include "engine/Inbox.h"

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
    return (steadyNs() - epochNs_) / 1000;
}

void SteadyClock::waitUntil(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) {
    if (deadlineUs == kNever) {
        inbox.waitUntil(std::chrono::steady_clock::time_point::max(), wakeOnActions);
        return;
    }
    const std::chrono::steady_clock::time_point deadline{
        std::chrono::nanoseconds(epochNs_ + deadlineUs * 1000)};
    if (std::chrono::steady_clock::now() >= deadline)
        return;
    inbox.waitUntil(deadline, wakeOnActions);
}

void SteadyClock::waitUntilEdge(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) {
    if (deadlineUs == kNever) {
        waitUntil(deadlineUs, inbox, wakeOnActions);
        return;
    }
    if (nowUs() < deadlineUs - kEdgeSpinUs) {
        waitUntil(deadlineUs - kEdgeSpinUs, inbox, wakeOnActions);
        // Woken early by an action or a stop: the caller looks, and waits again if it must.
        if (nowUs() < deadlineUs - kEdgeSpinUs)
            return;
    }
    while (nowUs() < deadlineUs) {
        if (inbox.stopRequested() || (wakeOnActions && inbox.hasActions()))
            return;
    }
}

}  // namespace vadazu

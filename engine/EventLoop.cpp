#include "engine/EventLoop.h"

#include <algorithm>

namespace vadazu {

EventLoop::EventLoop(Clock& clock, Inbox& inbox) : clock_(clock), inbox_(inbox) {}

void EventLoop::setTick(TimerId id, std::function<void()> tick) {
    timers_[index(id)].tick = std::move(tick);
}

void EventLoop::throwIfStopped() {
    if (inbox_.stopRequested())
        throw KeyingStopped();
}

void EventLoop::processEvents() {
    throwIfStopped();
    for (auto& action : inbox_.takeAll()) {
        action();
        throwIfStopped();
    }
    for (auto& timer : timers_) {
        if (!timer.running && timer.tick && clock_.nowUs() >= timer.dueUs)
            runTick(timer);
    }
}

void EventLoop::runTick(Timer& timer) {
    timer.running = true;
    struct Reset {
        Timer& t;
        ~Reset() { t.running = false; }
    } reset{timer};
    timer.tick();
    // Like the toolkit's timers: a tick that overran is followed one interval after it ended;
    // missed ticks are not caught up.
    const std::int64_t now = clock_.nowUs();
    timer.dueUs += kTimerIntervalUs;
    if (timer.dueUs <= now)
        timer.dueUs = now + kTimerIntervalUs;
}

void EventLoop::sleepMs(std::int64_t ms) {
    if (ms <= 0) {
        throwIfStopped();
        return;
    }
    sleepUntilUs(clock_.nowUs() + ms * 1000);
}

void EventLoop::sleepUntilUs(std::int64_t deadlineUs) {
    while (clock_.nowUs() < deadlineUs) {
        throwIfStopped();
        clock_.waitUntilEdge(deadlineUs, inbox_, false);
    }
    throwIfStopped();
}

std::int64_t EventLoop::nextTimerDueUs() const {
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (const auto& timer : timers_) {
        if (!timer.running && timer.tick)
            due = std::min(due, timer.dueUs);
    }
    return due;
}

void EventLoop::waitForEventsUntilUs(std::int64_t deadlineUs) {
    throwIfStopped();
    const std::int64_t until = std::min(deadlineUs, nextTimerDueUs());
    // The deadline is a tone's end, a key edge; so is a tick due just before it, which runs
    // ahead of the key-up.
    const bool edge = deadlineUs - until <= SteadyClock::kEdgeSpinUs;
    if (clock_.nowUs() < until) {
        if (edge) {
            clock_.waitUntilEdge(until, inbox_, true);
        } else {
            clock_.waitUntil(until, inbox_, true);
        }
    }
    throwIfStopped();
}

void EventLoop::run(std::int64_t untilUs) {
    while (clock_.nowUs() < untilUs) {
        processEvents();
        waitForEventsUntilUs(untilUs);
    }
}

}  // namespace vadazu

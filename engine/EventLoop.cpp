#include "engine/EventLoop.h"

#include <algorithm>

namespace vadazu {

EventLoop::EventLoop(Clock& clock, Inbox& inbox) : clock_(clock), inbox_(inbox) {}

void EventLoop::setTick(TimerId id, std::function<void()> tick) {
    timers_[index(id)].tick = std::move(tick);
}

void EventLoop::setIdle(TimerId id, std::function<bool()> idle) {
    timers_[index(id)].idle = std::move(idle);
}

bool EventLoop::resting(const Timer& timer) const {
    return !timer.actionSinceTick && timer.idle && timer.idle();
}

void EventLoop::throwIfStopped() {
    if (inbox_.stopRequested())
        throw KeyingStopped();
}

void EventLoop::processEvents() {
    throwIfStopped();
    std::deque<Action> actions = inbox_.takeAll();
    if (!actions.empty()) {
        for (auto& timer : timers_)
            timer.actionSinceTick = true;
    }
    for (auto& action : actions) {
        action();
        throwIfStopped();
    }
    for (auto& timer : timers_) {
        if (timer.running || !timer.tick || clock_.nowUs() < timer.dueUs)
            continue;
        if (resting(timer)) {
            skipTick(timer);
        } else {
            runTick(timer);
        }
    }
}

void EventLoop::runTick(Timer& timer) {
    timer.running = true;
    timer.actionSinceTick = false;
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

// A tick that would have changed nothing, counted as run in no time.
void EventLoop::skipTick(Timer& timer) {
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
        if (!timer.running && timer.tick && !resting(timer))
            due = std::min(due, timer.dueUs);
    }
    return due;
}

void EventLoop::waitForEventsUntilUs(std::int64_t deadlineUs) {
    throwIfStopped();
    std::array<bool, 2> rested{};
    for (std::size_t i = 0; i < timers_.size(); ++i)
        rested[i] = !timers_[i].running && timers_[i].tick && resting(timers_[i]);
    const std::int64_t until = std::min(deadlineUs, nextTimerDueUs());
    // The deadline is a tone's end, a key edge; so is a tick due just before it, which runs
    // ahead of the key-up.
    const bool edge = until != Clock::kNever && deadlineUs - until <= SteadyClock::kEdgeSpinUs;
    if (clock_.nowUs() < until) {
        if (edge) {
            clock_.waitUntilEdge(until, inbox_, true);
        } else {
            clock_.waitUntil(until, inbox_, true);
        }
    }
    // The ticks slept through would have changed nothing; the next one is where the grid puts
    // it, at or after the wake-up, and runs after the actions that woke the loop.
    const std::int64_t now = clock_.nowUs();
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& timer = timers_[i];
        if (rested[i] && timer.dueUs < now)
            timer.dueUs +=
                (now - timer.dueUs + kTimerIntervalUs - 1) / kTimerIntervalUs * kTimerIntervalUs;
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

#include "engine/EventLoop.h"

#include <algorithm>

namespace vadazu {

EventLoop::EventLoop(Clock& clock, Inbox& inbox) : clock_(clock), inbox_(inbox) {}

void EventLoop::setTick(TimerId id, std::function<void()> tick) {
    timers_[index(id)].tick = std::move(tick);
}

void EventLoop::setRest(TimerId id, std::function<std::int64_t()> restUntil) {
    timers_[index(id)].restUntil = std::move(restUntil);
}

std::int64_t EventLoop::restUntil(const Timer& timer) const {
    return timer.actionSinceTick || !timer.restUntil ? kBusy : timer.restUntil();
}

namespace {
// The first tick of the grid through `dueUs` at or after `us`.
std::int64_t gridAtOrAfter(std::int64_t dueUs, std::int64_t us) {
    if (us <= dueUs)
        return dueUs;
    return dueUs + (us - dueUs + EventLoop::kTimerIntervalUs - 1) / EventLoop::kTimerIntervalUs *
                       EventLoop::kTimerIntervalUs;
}
}  // namespace

std::int64_t EventLoop::effectiveDueUs(const Timer& timer) const {
    const std::int64_t rest = restUntil(timer);
    if (rest == Clock::kNever)
        return Clock::kNever;
    return gridAtOrAfter(timer.dueUs, rest);
}

void EventLoop::tickSoon(TimerId id) {
    Timer& timer = timers_[index(id)];
    if (!timer.running)
        timer.dueUs = std::min(timer.dueUs, clock_.nowUs());
}

void EventLoop::throwIfStopped() {
    if (inbox_.stopRequested())
        throw KeyingStopped();
}

void EventLoop::processEvents() {
    throwIfStopped();
    // Most calls find nothing: they cost no lock and no allocation before a key edge.
    std::deque<Action> actions;
    if (inbox_.hasActions())
        actions = inbox_.takeAll();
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
        if (clock_.nowUs() < restUntil(timer)) {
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

void EventLoop::sleepUntilUs(std::int64_t deadlineUs, Care care) {
    while (clock_.nowUs() < deadlineUs) {
        throwIfStopped();
        switch (care) {
            case Care::Edge:
                clock_.waitUntilEdge(deadlineUs, inbox_.onStop());
                break;
            case Care::NearEdge:
                clock_.waitUntilNearEdge(deadlineUs, inbox_.onStop());
                break;
            case Care::Plain:
                clock_.waitUntil(deadlineUs, inbox_.onStop());
                break;
        }
    }
    throwIfStopped();
}

std::int64_t EventLoop::nextTimerDueUs() const {
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (const auto& timer : timers_) {
        if (!timer.running && timer.tick)
            due = std::min(due, effectiveDueUs(timer));
    }
    return due;
}

void EventLoop::waitForEventsUntilUs(std::int64_t deadlineUs, bool deadlineIsEdge) {
    throwIfStopped();
    // Per timer, the tick the wait may sleep through up to; none where it waits for the next.
    std::array<std::int64_t, 2> restedTo{};
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        const Timer& t = timers_[i];
        restedTo[i] = !t.running && t.tick ? effectiveDueUs(t) : t.dueUs;
    }
    const std::int64_t until = std::min(deadlineUs, nextTimerDueUs());
    // The deadline is a tone's end, a key edge; so is a tick due just before it, which runs
    // ahead of the key-up.
    const bool edge =
        deadlineIsEdge && until != Clock::kNever && deadlineUs - until <= clock_.edgeLeadUs();
    if (clock_.nowUs() < until) {
        if (edge) {
            clock_.waitUntilEdge(until, inbox_.onStopOrAction());
        } else {
            clock_.waitUntil(until, inbox_.onStopOrAction());
        }
    }
    // The ticks slept through would have changed nothing; the next one is where the grid puts
    // it, at or after the wake-up, and runs after the actions that woke the loop.
    const std::int64_t now = clock_.nowUs();
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& timer = timers_[i];
        if (restedTo[i] > timer.dueUs)
            timer.dueUs = std::min(restedTo[i], gridAtOrAfter(timer.dueUs, now));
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

#pragma once
// The keying thread's event loop: an inbox of operator actions and two 1 ms timers that are
// never re-entered. Handlers call processEvents() at fixed points; only there do other
// handlers come in. A plain sleep processes nothing; a stop request interrupts everything.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

#include "engine/Clock.h"
#include "engine/Inbox.h"

namespace vadazu {

// Thrown out of a sleep, a wait or processEvents() once the keying thread is asked to stop, so
// a handler in the middle of a character is abandoned at once.
struct KeyingStopped : std::runtime_error {
    KeyingStopped() : std::runtime_error("keying stopped") {}
};

enum class TimerId { Timer1 = 0, Timer2 = 1 };

class EventLoop {
  public:
    static constexpr std::int64_t kTimerIntervalUs = 1000;

    EventLoop(Clock& clock, Inbox& inbox);

    void setTick(TimerId id, std::function<void()> tick);
    // Says until when a timer's ticks would change nothing, unless an action arrives first:
    // kNever for as long as none does, kBusy when its next tick may. A wait does not wake for
    // ticks before that time, and the next tick stays on the 1 ms grid. After any action the
    // timer ticks at least once before it may rest again.
    static constexpr std::int64_t kBusy = std::numeric_limits<std::int64_t>::min();
    void setRest(TimerId id, std::function<std::int64_t()> restUntil);

    std::int64_t nowUs() { return clock_.nowUs(); }

    // The timer's next tick, unless it is running, is due now rather than on the 1 ms grid: for
    // work that came from outside and should not wait for the grid (a logger's datagram).
    void tickSoon(TimerId id);

    // Applies every queued action, then runs the due tick of each timer that is not running.
    void processEvents();
    // Sleeps without processing events; actions that arrive wait in the inbox.
    void sleepMs(std::int64_t ms);
    // How a sleep ends: on a key edge to the microsecond; promptly just before one; or where
    // nothing is keyed at once, so a late wake-up costs nothing.
    enum class Care { Edge, NearEdge, Plain };
    void sleepUntilUs(std::int64_t deadlineUs, Care care = Care::Edge);
    // Blocks until the deadline, the next due timer or a posted action, whichever is first.
    // `deadlineIsEdge`: the deadline is a key edge, waited for with the clock's edge care.
    void waitForEventsUntilUs(std::int64_t deadlineUs, bool deadlineIsEdge = true);

    // Runs until stopped, or in virtual time until the clock passes untilUs.
    void run(std::int64_t untilUs = std::numeric_limits<std::int64_t>::max());

  private:
    struct Timer {
        std::function<void()> tick;
        std::int64_t dueUs = kTimerIntervalUs;
        bool running = false;
        std::function<std::int64_t()> restUntil;
        bool actionSinceTick = true;
    };
    static std::size_t index(TimerId id) { return static_cast<std::size_t>(id); }
    // Time of the next tick of a timer that is not running, or max when both are running.
    std::int64_t nextTimerDueUs() const;
    void throwIfStopped();
    void runTick(Timer& timer);
    void skipTick(Timer& timer);
    std::int64_t restUntil(const Timer& timer) const;
    // When the timer's next tick that may change something is due.
    std::int64_t effectiveDueUs(const Timer& timer) const;

    Clock& clock_;
    Inbox& inbox_;
    std::array<Timer, 2> timers_;
};

}  // namespace vadazu

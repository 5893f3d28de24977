#pragma once
// What ends a clock's wait before its deadline. The keying thread's inbox hands one to each
// wait, so a clock knows nothing of where stops and actions come from.
#include <chrono>

namespace vadazu {

class Wakeup {
  public:
    virtual ~Wakeup() = default;
    // True once the wait is to end: a stop, or work the waiter wakes for. Takes no lock, so a
    // clock may spin on it.
    virtual bool woken() const = 0;
    // Blocks until woken() or the steady-clock deadline, whichever is first; time_point::max()
    // waits for woken() alone.
    virtual void blockUntil(std::chrono::steady_clock::time_point deadline) = 0;
    // Something the waiter must look at happened on its own thread (an event a virtual clock
    // plays during the wait): it counts as an input from outside would.
    virtual void wake() = 0;
};

}  // namespace vadazu

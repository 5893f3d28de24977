#pragma once
// Operator actions travel from the window to the keying thread through this inbox.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace vadazu {

using Action = std::function<void()>;

class Inbox {
  public:
    void post(Action action);
    // An input that brings no action of its own (a paddle contact, a scripted event): wakes a
    // waiting loop, which then looks at every tick again.
    void wake() {
        post([] {});
    }
    // Asks the keying thread to stop; wakes any wait, also a plain sleep.
    void requestStop();
    bool stopRequested() const;
    bool hasActions() const;
    std::deque<Action> takeAll();

    // Blocks until the steady-clock deadline, a stop request, or (when wakeOnActions) a posted
    // action. The wait uses an absolute deadline on the monotonic clock.
    void waitUntil(std::chrono::steady_clock::time_point deadline, bool wakeOnActions);

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Action> queue_;
    // Mirrors of the state above, read without the lock by a clock that spins to an edge.
    std::atomic<bool> stop_{false};
    std::atomic<bool> pending_{false};
};

}  // namespace vadazu

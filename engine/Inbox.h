#pragma once
// Operator actions travel from the window to the keying thread through this inbox.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/Wakeup.h"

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

    // What ends a clock's wait on this inbox: a stop request alone (a plain sleep), or also a
    // posted action.
    Wakeup& onStop() { return onStop_; }
    Wakeup& onStopOrAction() { return onStopOrAction_; }

  private:
    class Waiter : public Wakeup {
      public:
        Waiter(Inbox& inbox, bool onActions) : inbox_(inbox), onActions_(onActions) {}
        bool woken() const override;
        void blockUntil(std::chrono::steady_clock::time_point deadline) override;
        void wake() override { inbox_.wake(); }

      private:
        Inbox& inbox_;
        const bool onActions_;
    };

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Action> queue_;
    // Mirrors of the state above, read without the lock by a clock that spins to an edge.
    std::atomic<bool> stop_{false};
    std::atomic<bool> pending_{false};
    Waiter onStop_{*this, false};
    Waiter onStopOrAction_{*this, true};
};

}  // namespace vadazu

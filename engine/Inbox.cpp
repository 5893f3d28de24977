#include "engine/Inbox.h"

namespace vadazu {

void Inbox::post(Action action) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(action));
        pending_.store(true);
    }
    cv_.notify_all();
}

void Inbox::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
}

bool Inbox::stopRequested() const {
    return stop_.load();
}

bool Inbox::hasActions() const {
    return pending_.load();
}

std::deque<Action> Inbox::takeAll() {
    std::lock_guard lock(mutex_);
    std::deque<Action> out;
    out.swap(queue_);
    pending_.store(false);
    return out;
}

void Inbox::waitUntil(std::chrono::steady_clock::time_point deadline, bool wakeOnActions) {
    std::unique_lock lock(mutex_);
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        cv_.wait(lock, [&] { return stop_.load() || (wakeOnActions && !queue_.empty()); });
        return;
    }
    cv_.wait_until(lock, deadline,
                   [&] { return stop_.load() || (wakeOnActions && !queue_.empty()); });
}

}  // namespace vadazu

/*
 * Queues actions under a mutex for the keying thread, with two atomic flags that let a spinning
 * clock check for work without locking.
 */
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
        // Although stop_ is atomic, setting it outside the lock could let a waiter miss the notify
        // between its check and its block.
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
    // Cleared under the swap's lock, so a later post sets it again.
    pending_.store(false);
    return out;
}

bool Inbox::Waiter::woken() const {
    return inbox_.stopRequested() || (onActions_ && inbox_.hasActions());
}

void Inbox::Waiter::blockUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(inbox_.mutex_);
    // Also tested before blocking: an action already queued ends the wait at once.
    const auto ends = [&] { return inbox_.stop_.load() || (onActions_ && !inbox_.queue_.empty()); };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        inbox_.cv_.wait(lock, ends);
        return;
    }
    inbox_.cv_.wait_until(lock, deadline, ends);
}

}  // namespace vadazu

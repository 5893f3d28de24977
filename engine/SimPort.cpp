/*
 * Contacts are atomics read without a lock; each real change calls the one registered wake.
 */
#include "engine/SimPort.h"

namespace vadazu {

std::uint8_t VirtualPaddle::status() const {
    return paddleStatus(dot_.load(), dash_.load());
}

void VirtualPaddle::listen(std::function<void()> wake) const {
    std::lock_guard lock(wakeMutex_);
    wake_ = std::move(wake);
}

void VirtualPaddle::set(std::atomic<bool>& contact, bool closed) {
    if (contact.exchange(closed) == closed)
        return;
    // Held while wake_ runs, so a wake must not call listen() itself.
    std::lock_guard lock(wakeMutex_);
    if (wake_)
        wake_();
}

}  // namespace vadazu

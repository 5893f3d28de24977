/*
 * Starts one thread that runs the keyer's event loop, passes actions to it through the inbox, and
 * ends it with a stop request followed by a join.
 */
#include "engine/KeyingThread.h"

namespace vadazu {

void KeyingThread::start() {
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] {
        keyer_.clock().prepareKeyingThread();
        keyer_.runKeyingLoop();
    });
}

void KeyingThread::post(std::function<void(Keyer&)> action) {
    inbox_.post([this, a = std::move(action)] {
        a(keyer_);
        keyer_.checkState();
    });
}

void KeyingThread::stop() {
    inbox_.requestStop();
    if (thread_.joinable())
        thread_.join();
}

}  // namespace vadazu

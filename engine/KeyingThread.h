#pragma once
// Runs the keyer's event loop on a thread of its own; the window posts actions to it.
#include <functional>
#include <thread>

#include "engine/Keyer.h"

namespace vadazu {

class KeyingThread {
  public:
    KeyingThread(Keyer& keyer, Inbox& inbox) : keyer_(keyer), inbox_(inbox) {}
    ~KeyingThread() { stop(); }

    void start();
    // Applies `action` to the keyer on the keying thread at its next event processing.
    void post(std::function<void(Keyer&)> action);
    // Interrupts whatever runs, releases the lines and joins the thread.
    void stop();
    bool running() const { return thread_.joinable(); }

  private:
    Keyer& keyer_;
    Inbox& inbox_;
    std::thread thread_;
};

}  // namespace vadazu

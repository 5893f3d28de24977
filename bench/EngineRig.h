#pragma once
// The real keying engine as the program runs it: the Linux clock, the keying thread with both
// 1 ms timers, the simulated ports with the paddle polled, and a silent tone. A recorder on the
// port bus stamps every key edge with the monotonic clock the moment it is written.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "bench/EdgeLog.h"
#include "bench/SendResult.h"
#include "bench/ThreadClock.h"
#include "engine/Keyer.h"
#include "engine/KeyingThread.h"
#include "platform/LinuxClock.h"

namespace vadazu::bench {

class EngineRig {
  public:
    EngineRig(int unitMs, bool tryRealtime);
    ~EngineRig();
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    // Starts the keying thread and waits until it runs its loop.
    void start();
    // Sends `text` and returns once the transmitter is switched off after it.
    SendResult send(const Text& text, std::chrono::seconds timeout);

    const ThreadId& keyingThread() const { return keyingThread_; }
    std::string preparation() const { return clock_.preparation(); }
    bool realtime() const { return clock_.realtime(); }

  private:
    class Recorder : public WriteRecorder {
      public:
        explicit Recorder(EdgeLog& log) : log_(log) {}
        void recordWrite(std::int64_t, int, int value) override;
        // On the keying thread, between transmissions.
        void rearm();
        bool finished() const { return finished_.load(std::memory_order_acquire); }

      private:
        EdgeLog& log_;
        bool keyDown_ = false;
        bool keyed_ = false;
        std::atomic<bool> finished_{false};
    };

    LinuxClock clock_;
    Inbox inbox_;
    PortBus bus_;
    Tone tone_;
    NullView view_;
    Keyer keyer_;
    KeyingThread thread_;
    EdgeLog log_;
    Recorder recorder_;
    ThreadId keyingThread_;
};

}  // namespace vadazu::bench

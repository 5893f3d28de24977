#pragma once
// The keyer's real clock on Linux: the engine's monotonic clock, with the keying thread set up
// to wake on time. Timer slack (50 us by default) is set to 1 ns on that thread, and it asks
// for the lowest real-time priority, which the system may refuse: keying works without it.
#include <atomic>
#include <string>

#include "engine/Clock.h"

namespace vadazu {

class LinuxClock : public SteadyClock {
  public:
    explicit LinuxClock(bool tryRealtime = true) : tryRealtime_(tryRealtime) {}

    void prepareKeyingThread() override;
    // Each wait shows the guardian that the keying thread moves.
    void waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) override;
    void waitUntilEdge(std::int64_t deadlineUs, Wakeup& wakeup) override;

    // What prepareKeyingThread achieved, for a log line or a bench.
    bool timerSlackSet() const { return slackSet_.load(); }
    bool realtime() const { return realtime_.load(); }
    std::string preparation() const;

  private:
    bool tryRealtime_;
    std::atomic<bool> prepared_{false};
    std::atomic<bool> slackSet_{false};
    std::atomic<bool> realtime_{false};
};

}  // namespace vadazu

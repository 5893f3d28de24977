#pragma once
// The keyer's real clock on Linux: the engine's monotonic clock, with the keying thread set up
// to wake on time. Timer slack (50 us by default) is set to 1 ns on that thread, and it asks
// for the lowest real-time priority, which the system may refuse: then it asks RealtimeKit for
// it, or for high priority. Keying works without either.
#include <atomic>
#include <string>

#include "engine/Clock.h"
#include "platform/RealtimeKit.h"

namespace vadazu {

class LinuxClock : public SteadyClock {
  public:
    explicit LinuxClock(bool tryRealtime = true) : tryRealtime_(tryRealtime) {}

    void prepareKeyingThread() override;
    // Each wait shows the guardian that the keying thread moves.
    void waitUntil(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) override;
    void waitUntilEdge(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) override;

    // What prepareKeyingThread achieved, for a log line or a bench.
    bool timerSlackSet() const { return slackSet_.load(); }
    bool realtime() const { return realtime_.load(); }
    std::string preparation() const;

  private:
    // As high as rtkit lets a thread go (-15 by default).
    static constexpr int kHighPriorityNice = -20;

    bool tryRealtime_;
    std::atomic<bool> prepared_{false};
    std::atomic<bool> slackSet_{false};
    std::atomic<bool> realtime_{false};
    // Written before prepared_ is set, read only after.
    bool askedRealtimeKit_ = false;
    RealtimeKitGrant realtimeKit_;
};

}  // namespace vadazu

#pragma once
// The keyer's real clock on Linux: monotonic, with absolute deadlines, microseconds counted from
// its construction. The keying thread is set up to wake on time: timer slack (50 us by default)
// is set to 1 ns on that thread, and it asks for the lowest real-time priority, which the
// system may refuse: then it asks RealtimeKit for it, or for high priority. Keying works
// without either; at normal priority it asks for the shortest time slice.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/Clock.h"
#include "platform/RealtimeKit.h"

namespace vadazu {

class LinuxClock : public Clock {
  public:
    // A wake-up from the kernel comes tens of microseconds late, and on an idle virtual core
    // now and then over 100: an edge is slept for until this long before it, and the rest is
    // spun (spinUntil).
    static constexpr std::int64_t kEdgeSpinUs = 150;
    // A thread that slept long wakes later than one that slept a little (deeper idle states,
    // cold caches): an edge further away than this is first slept for until this long before
    // it, and the last stretch is slept again from there.
    static constexpr std::int64_t kEdgeWarmUpUs = 2000;

    explicit LinuxClock(bool tryRealtime = true);

    std::int64_t nowUs() override;
    // Each wait shows the guardian that the keying thread moves.
    void waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) override;
    void waitUntilEdge(std::int64_t deadlineUs, Wakeup& wakeup) override;
    void waitUntilNearEdge(std::int64_t deadlineUs, Wakeup& wakeup) override;
    std::int64_t edgeLeadUs() const override { return kEdgeSpinUs; }
    void prepareKeyingThread() override;

    // Time zero on the monotonic clock, in nanoseconds.
    std::int64_t epochNs() const { return epochNs_; }

    // What prepareKeyingThread achieved, for a log line or a bench.
    bool timerSlackSet() const { return slackSet_.load(); }
    bool realtime() const { return realtime_.load(); }
    // At normal priority: whether the kernel gave the keying thread its shortest time slice.
    bool shortTimeSlice() const { return shortSlice_.load(); }
    std::string preparation() const;
    // The CPU the keying thread last waited on, -1 before it has.
    const std::atomic<int>& keyingCpu() const { return keyingCpu_; }

  private:
    // Blocks on the wakeup until the deadline.
    void sleepUntil(std::int64_t deadlineUs, Wakeup& wakeup);
    // Sleeps until kEdgeWarmUpUs before a deadline further away than that; false when woken.
    bool warmUp(std::int64_t deadlineUs, Wakeup& wakeup);
    // Busy-waits the last stretch before an edge, still looking at the wakeup.
    void spinUntil(std::int64_t deadlineUs, Wakeup& wakeup);

    std::int64_t epochNs_;

    // As high as rtkit lets a thread go (-15 by default).
    static constexpr int kHighPriorityNice = -20;

    bool tryRealtime_;
    std::atomic<bool> prepared_{false};
    std::atomic<bool> slackSet_{false};
    std::atomic<bool> realtime_{false};
    std::atomic<bool> shortSlice_{false};
    // Written before prepared_ is set, read only after.
    bool askedRealtimeKit_ = false;
    RealtimeKitGrant realtimeKit_;
    std::atomic<int> keyingCpu_{-1};
};

}  // namespace vadazu

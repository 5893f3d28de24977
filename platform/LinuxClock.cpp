#include "platform/LinuxClock.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <chrono>

#include "engine/Translate.h"
#include "engine/Wakeup.h"
#include "platform/EmergencyRelease.h"
#include "platform/RealtimeKit.h"
#include "platform/TimeSlice.h"

namespace vadazu {

namespace {
// Set on the keying thread.
thread_local bool keyingThread = false;

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

LinuxClock::LinuxClock(bool tryRealtime) : epochNs_(steadyNs()), tryRealtime_(tryRealtime) {}

std::int64_t LinuxClock::nowUs() {
    return (steadyNs() - epochNs_) / 1000;
}

void LinuxClock::prepareKeyingThread() {
    // Named, so that top, ps -L and chrt -p show which thread keys.
    ::pthread_setname_np(::pthread_self(), "vadazu-keying");
    keyingThread = true;
    // Per thread: the waits of this thread end within a few microseconds of their deadline.
    slackSet_.store(::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0);
    if (tryRealtime_) {
        // The keying thread only ever blocks on deadlines, so the lowest real-time priority
        // cannot starve the rest of the system; without the right (rtprio) it stays as it was.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        realtime_.store(::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0);
        if (!realtime_.load()) {
            realtimeKit_ = askRealtimeKitForThisThread(param.sched_priority, kHighPriorityNice);
            askedRealtimeKit_ = true;
            realtime_.store(realtimeKit_.kind == RealtimeKitGrant::Kind::Realtime);
        }
    }
    // At normal priority a busy machine's running threads would otherwise hold it off for
    // their whole slice; a no-op at real-time priority.
    shortSlice_.store(askShortTimeSlice());
    prepared_.store(true);
}

void LinuxClock::waitUntil(std::int64_t deadlineUs, Wakeup& wakeup) {
    EmergencyRelease& registry = EmergencyRelease::process();
    registry.beat();
    sleepUntil(deadlineUs, wakeup);
    registry.beat();
}

bool LinuxClock::warmUp(std::int64_t deadlineUs, Wakeup& wakeup) {
    if (deadlineUs == kNever || nowUs() >= deadlineUs - kEdgeWarmUpUs)
        return true;
    sleepUntil(deadlineUs - kEdgeWarmUpUs, wakeup);
    // Woken early by an action or a stop: the caller looks, and waits again if it must.
    return !wakeup.woken();
}

void LinuxClock::waitUntilNearEdge(std::int64_t deadlineUs, Wakeup& wakeup) {
    EmergencyRelease& registry = EmergencyRelease::process();
    registry.beat();
    if (warmUp(deadlineUs, wakeup))
        sleepUntil(deadlineUs, wakeup);
    registry.beat();
}

void LinuxClock::waitUntilEdge(std::int64_t deadlineUs, Wakeup& wakeup) {
    EmergencyRelease& registry = EmergencyRelease::process();
    registry.beat();
    if (!warmUp(deadlineUs, wakeup)) {
        registry.beat();
        return;
    }
    if (deadlineUs == kNever) {
        waitUntil(deadlineUs, wakeup);
    } else if (nowUs() >= deadlineUs - kEdgeSpinUs) {
        spinUntil(deadlineUs, wakeup);
    } else {
        waitUntil(deadlineUs - kEdgeSpinUs, wakeup);
        // Woken early by an action or a stop: the caller looks, and waits again if it must.
        if (nowUs() >= deadlineUs - kEdgeSpinUs)
            spinUntil(deadlineUs, wakeup);
    }
    registry.beat();
}

void LinuxClock::sleepUntil(std::int64_t deadlineUs, Wakeup& wakeup) {
    const std::chrono::steady_clock::time_point deadline =
        deadlineUs == kNever ? std::chrono::steady_clock::time_point::max()
                             : std::chrono::steady_clock::time_point{
                                   std::chrono::nanoseconds(epochNs_ + deadlineUs * 1000)};
    // With a key or PTT line closed the guardian takes a keying thread that does not move for
    // its stall limit as stopped, and opens the lines: an idle wait with PTT held (TX on)
    // shows a sign of life twice a second.
    constexpr std::chrono::milliseconds kHeldBeat{500};
    EmergencyRelease& registry = EmergencyRelease::process();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || wakeup.woken())
            return;
        const bool held = registry.lineClosed();
        const auto until = held && deadline - now > kHeldBeat ? now + kHeldBeat : deadline;
        if (keyingThread)
            keyingCpu_.store(::sched_getcpu(), std::memory_order_relaxed);
        wakeup.blockUntil(until);
        if (until == deadline)
            return;
        registry.beat();
    }
}

void LinuxClock::spinUntil(std::int64_t deadlineUs, Wakeup& wakeup) {
    while (nowUs() < deadlineUs) {
        if (wakeup.woken())
            return;
    }
}

std::string LinuxClock::preparation() const {
    if (!prepared_.load())
        return translate("vadazu", "keying thread not started");
    std::string s = slackSet_.load() ? translate("vadazu", "timer slack 1 ns")
                                     : translate("vadazu", "timer slack unchanged");
    if (tryRealtime_) {
        s += ", ";
        if (askedRealtimeKit_)
            s += realtimeKit_.describe();
        else
            s += realtime_.load() ? translate("vadazu", "real-time priority")
                                  : translate("vadazu", "normal priority (no rtprio right)");
    }
    if (shortSlice_.load())
        s += ", " + translate("vadazu", "time slice 0.1 ms");
    return s;
}

}  // namespace vadazu

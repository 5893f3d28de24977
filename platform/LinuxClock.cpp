#include "platform/LinuxClock.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include "engine/Translate.h"
#include "platform/EmergencyRelease.h"
#include "platform/RealtimeKit.h"

namespace vadazu {

void LinuxClock::prepareKeyingThread() {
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
    prepared_.store(true);
}

void LinuxClock::waitUntil(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) {
    EmergencyRelease& registry = EmergencyRelease::process();
    registry.beat();
    SteadyClock::waitUntil(deadlineUs, inbox, wakeOnActions);
    registry.beat();
}

void LinuxClock::waitUntilEdge(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) {
    EmergencyRelease& registry = EmergencyRelease::process();
    registry.beat();
    SteadyClock::waitUntilEdge(deadlineUs, inbox, wakeOnActions);
    registry.beat();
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
    return s;
}

}  // namespace vadazu

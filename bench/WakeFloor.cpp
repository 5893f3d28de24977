/*
 * Makes a thread sleep to a deadline again and again and records how far past it the thread runs
 * on, for each kind of wait and each sleep length in the tables below. A worker thread does all of
 * it and fills the rows, and the caller joins it before reading them, so rows needs no lock.
 */
#include "bench/WakeFloor.h"

#include <time.h>

#include <thread>

#include "bench/EdgeLog.h"
#include "bench/ThreadClock.h"
#include "engine/Inbox.h"
#include "platform/LinuxClock.h"

namespace vadazu::bench {

namespace {

struct Plan {
    int sleepUs;
    int samples;
};
// Longer sleeps get fewer samples: the sleeping alone takes 0.5 s, 1 s and 0.9 s, so 2.4 s for
// each kind of wait.
constexpr Plan kPlans[] = {{1000, 500}, {10000, 100}, {60000, 15}};

enum class Wait { Kernel, Engine, EngineEdge };
struct WaitKind {
    Wait wait;
    const char* name;
};
constexpr WaitKind kWaits[] = {{Wait::Kernel, "clock_nanosleep, absolute"},
                               {Wait::Engine, "engine wait (Inbox, condition variable)"},
                               {Wait::EngineEdge, "engine edge wait (the same, then spin)"}};

void sleepAbsolute(std::int64_t deadlineNs) {
    const timespec t{static_cast<time_t>(deadlineNs / 1'000'000'000),
                     static_cast<long>(deadlineNs % 1'000'000'000)};
    // A signal can end the sleep early. The deadline is absolute, so sleeping again with the same
    // value does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

}  // namespace

std::vector<WakeFloorRow> measureWakeFloor(bool tryRealtime) {
    std::vector<WakeFloorRow> rows;
    std::thread worker([&] {
        LinuxClock clock(tryRealtime);
        clock.prepareKeyingThread();
        Inbox inbox;
        const ThreadId self = ThreadId::current();
        for (const auto& [wait, name] : kWaits) {
            for (const Plan& p : kPlans) {
                std::vector<double> late;
                const double cpu0 = threadCpuSeconds(self);
                for (int i = 0; i < p.samples; ++i) {
                    if (wait == Wait::Kernel) {
                        const std::int64_t deadline =
                            monotonicNs() + std::int64_t{p.sleepUs} * 1000;
                        sleepAbsolute(deadline);
                        late.push_back(static_cast<double>(monotonicNs() - deadline) / 1000.0);
                    } else {
                        const std::int64_t deadline = clock.nowUs() + p.sleepUs;
                        if (wait == Wait::Engine) {
                            clock.waitUntil(deadline, inbox.onStopOrAction());
                        } else {
                            clock.waitUntilEdge(deadline, inbox.onStopOrAction());
                        }
                        late.push_back(static_cast<double>(clock.nowUs() - deadline));
                    }
                }
                // Covers the whole loop, clock reads and stored samples included, shared out over
                // the wake-ups.
                const double cpuUs = (threadCpuSeconds(self) - cpu0) * 1e6 / p.samples;
                rows.push_back({name, p.sleepUs, summarize(std::move(late)), cpuUs});
            }
        }
    });
    worker.join();
    return rows;
}

}  // namespace vadazu::bench

/*
 * Takes a thread's CPU clock and kernel id while running on that thread, so that another thread
 * can later read its CPU time and voluntary context switches from outside.
 */
#include "bench/ThreadClock.h"

#include <pthread.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace vadazu::bench {

ThreadId ThreadId::current() {
    ThreadId id;
    pthread_getcpuclockid(pthread_self(), &id.cpuClock);
    id.tid = gettid();
    return id;
}

double threadCpuSeconds(const ThreadId& id) {
    timespec t{};
    if (clock_gettime(id.cpuClock, &t) != 0)
        return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The status file is read word by word, so the count follows its key.
std::int64_t threadWakeups(const ThreadId& id) {
    std::ifstream status("/proc/self/task/" + std::to_string(id.tid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:") {
            std::int64_t n = 0;
            status >> n;
            return n;
        }
    }
    return 0;
}

}  // namespace vadazu::bench

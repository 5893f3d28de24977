#pragma once
// CPU time and context switches of one thread, read from another.
#include <sys/types.h>
#include <time.h>

#include <cstdint>

namespace vadazu::bench {

struct ThreadId {
    clockid_t cpuClock{};
    pid_t tid = 0;
    // Of the calling thread.
    static ThreadId current();
};

double threadCpuSeconds(const ThreadId& id);
// Voluntary context switches: how often the thread went to sleep and woke up again.
std::int64_t threadWakeups(const ThreadId& id);

}  // namespace vadazu::bench

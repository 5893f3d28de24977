#pragma once
// Threads' scheduling read from outside them, and whether this kernel keeps a custom slice.
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vadazu::test {

// The kernel's first struct sched_attr, as it is: the code under test has its own copy.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtimeNs;
    std::uint64_t deadlineNs;
    std::uint64_t periodNs;
};

// The slice of thread `tid` (0: the calling one) in microseconds, or -1 when it has no fair one.
inline long threadSliceUs(pid_t tid) {
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, tid, &attr, sizeof attr, 0U) != 0 ||
        attr.policy != SCHED_OTHER)
        return -1;
    return static_cast<long>(attr.runtimeNs / 1000);
}

// Set and read back on a scratch thread, apart from the code that is tested.
inline bool kernelTakesCustomSlices() {
    bool takes = false;
    std::thread([&] {
        SchedAttr attr{};
        attr.size = sizeof attr;
        attr.policy = SCHED_OTHER;
        attr.runtimeNs = 100'000;
        takes = ::syscall(SYS_sched_setattr, 0, &attr, 0U) == 0 && threadSliceUs(0) == 100;
    }).join();
    return takes;
}

// The thread ids of this process, but the calling one's.
inline std::vector<pid_t> otherThreads() {
    std::vector<pid_t> tids;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return tids;
    const std::string self = std::to_string(::gettid());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != self)
            tids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    ::closedir(dir);
    return tids;
}

inline std::vector<long> otherThreadsSlicesUs() {
    std::vector<long> slices;
    for (const pid_t tid : otherThreads())
        slices.push_back(threadSliceUs(tid));
    return slices;
}

inline std::vector<int> otherThreadsPolicies() {
    std::vector<int> policies;
    for (const pid_t tid : otherThreads())
        policies.push_back(::sched_getscheduler(tid));
    return policies;
}

}  // namespace vadazu::test

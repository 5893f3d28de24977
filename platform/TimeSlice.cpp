#include "platform/TimeSlice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace vadazu {

namespace {
// The kernel's first struct sched_attr (linux/sched/types.h, whose sched_param clashes with
// glibc's).
struct sched_attr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};
constexpr std::uint32_t kAttrSize = sizeof(sched_attr);
constexpr std::uint64_t kResetOnFork = 0x01;  // SCHED_FLAG_RESET_ON_FORK

// glibc before 2.41 has no wrappers for these.
int setAttr(sched_attr& attr) {
    return static_cast<int>(::syscall(SYS_sched_setattr, 0, &attr, 0U));
}

bool getAttr(sched_attr& attr) {
    attr = {};
    return ::syscall(SYS_sched_getattr, 0, &attr, kAttrSize, 0U) == 0;
}
}  // namespace

bool askShortTimeSlice() {
    sched_attr attr{};
    if (!getAttr(attr) || attr.sched_policy != SCHED_OTHER)
        return false;
    // Only the slice changes: the policy, nice (a RealtimeKit grant) and reset-on-fork are given
    // back as read; no other flag (the clamps) is asked for.
    attr.size = kAttrSize;
    attr.sched_flags &= kResetOnFork;
    attr.sched_runtime = static_cast<std::uint64_t>(kShortTimeSliceUs) * 1000;
    if (setAttr(attr) != 0)
        return false;
    return timeSliceUs() == kShortTimeSliceUs;
}

long timeSliceUs() {
    sched_attr attr{};
    if (!getAttr(attr) || attr.sched_policy != SCHED_OTHER)
        return 0;
    return static_cast<long>(attr.sched_runtime / 1000);
}

}  // namespace vadazu

#pragma once
// RealtimeKit (rtkit), the system service that raises a thread's priority for a user who has
// no rtprio right: what PulseAudio and PipeWire use on every desktop. Asked for the keying
// thread when the kernel refuses the program's own request. rtkit grants real-time priority
// only to a process whose RLIMIT_RTTIME is set no higher than its RTTimeUSecMax, so that a
// runaway real-time thread is stopped: the soft limit is set below the hard one, so the
// process gets SIGXCPU (the fatal-signal path, which releases the lines) before the kernel's
// SIGKILL at the hard limit.
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vadazu {

// What rtkit lets a client ask for (its properties).
struct RealtimeKitLimits {
    int maxRealtimePriority = 0;
    int minNiceLevel = 0;
    std::int64_t rtTimeUSecMax = 0;
};

// The daemon's calls, on the system bus or a fake. Each returns "" when it succeeded, else
// why not, in the bus's or the daemon's words.
class RealtimeKitBus {
  public:
    virtual ~RealtimeKitBus() = default;
    virtual std::string readLimits(RealtimeKitLimits& limits) = 0;
    virtual std::string makeThreadRealtime(std::uint64_t thread, std::uint32_t priority) = 0;
    virtual std::string makeThreadHighPriority(std::uint64_t thread, std::int32_t nice) = 0;
};

// The process's RLIMIT_RTTIME. Each returns 0 or -errno.
class RtTimeLimit {
  public:
    virtual ~RtTimeLimit() = default;
    virtual int get(rlimit& limit) = 0;
    virtual int set(const rlimit& limit) = 0;
};

struct RealtimeKitGrant {
    enum class Kind { None, Realtime, HighPriority };
    Kind kind = Kind::None;
    int priority = 0;  // with Realtime
    int nice = 0;      // with HighPriority
    // Why real-time priority was not granted (and with None, nothing at all), else empty.
    std::string refusal;

    // For the keying thread's line on standard error, translated.
    std::string describe() const;
};

// Asks `bus` for real-time `priority` for `thread` (a kernel thread id of this process),
// within the daemon's limits and with RLIMIT_RTTIME set as it demands; else for high priority
// at `nice`, or the lowest nice level it allows if that is higher.
RealtimeKitGrant askRealtimeKit(RealtimeKitBus& bus, RtTimeLimit& limit, std::uint64_t thread,
                                int priority, int nice);

// The daemon on the system bus (DBUS_SYSTEM_BUS_ADDRESS where set), each call bounded in time.
std::unique_ptr<RealtimeKitBus> systemRealtimeKit();
RtTimeLimit& processRtTimeLimit();

// askRealtimeKit for the calling thread on the system bus, for this process.
RealtimeKitGrant askRealtimeKitForThisThread(int priority, int nice);

}  // namespace vadazu

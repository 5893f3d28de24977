/*
 * Asks RealtimeKit over D-Bus to raise a thread, trying real-time priority first, then a better
 * nice level, and otherwise leaving the thread as it is. askRealtimeKit() reads the service's
 * limits, and askRealtime() fits RLIMIT_RTTIME to them before it makes its request. Failures
 * travel as text, empty for success, and end up in the grant's refusal for describe(). The bus and
 * the process limit come in as interfaces; askRealtimeKitForThisThread() supplies the real ones.
 */
#include "platform/RealtimeKit.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/Translate.h"
#include "platform/Syscalls.h"

namespace vadazu {

namespace {

// Also passed as the interface name in each call below.
constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
// The keying thread waits for these before it keys; rtkit may be started on the first call.
constexpr std::uint64_t kCallTimeoutUs = 2'000'000;

// Takes the most telling text there is: the message, else the error's name, else the errno text.
// sd-bus returns negative errno values, hence the sign change.
std::string busErrorText(const sd_bus_error& error, int result) {
    if (error.message && *error.message)
        return error.message;
    if (error.name && *error.name)
        return error.name;
    return errorText(-result);
}

// A bus that cannot be opened does not fail the constructor; the reason is kept and returned by
// each later request.
class SystemBusRealtimeKit : public RealtimeKitBus {
  public:
    SystemBusRealtimeKit() {
        const int r = sd_bus_open_system(&bus_);
        if (r < 0) {
            bus_ = nullptr;
            openError_ = fill(translate("vadazu", "system bus: %1"), {errorText(-r)});
            return;
        }
        sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
    }
    ~SystemBusRealtimeKit() override { sd_bus_flush_close_unref(bus_); }
    SystemBusRealtimeKit(const SystemBusRealtimeKit&) = delete;
    SystemBusRealtimeKit& operator=(const SystemBusRealtimeKit&) = delete;

    std::string readLimits(RealtimeKitLimits& limits) override {
        if (!bus_)
            return openError_;
        std::int32_t priority = 0;
        std::int32_t nice = 0;
        std::int64_t rtTime = 0;
        // The type letter must match the variable, 'i' for 32 bits and 'x' for 64, because the
        // value is written through a bare pointer. The first failure skips the rest, and `limits`
        // is changed only when all three values have arrived.
        std::string failed = property("MaxRealtimePriority", 'i', &priority);
        if (failed.empty())
            failed = property("MinNiceLevel", 'i', &nice);
        if (failed.empty())
            failed = property("RTTimeUSecMax", 'x', &rtTime);
        if (failed.empty())
            limits = {priority, nice, rtTime};
        return failed;
    }

    std::string makeThreadRealtime(std::uint64_t thread, std::uint32_t priority) override {
        return call("MakeThreadRealtime", "tu", thread, priority);
    }

    std::string makeThreadHighPriority(std::uint64_t thread, std::int32_t nice) override {
        return call("MakeThreadHighPriority", "ti", thread, nice);
    }

  private:
    std::string property(const char* name, char type, void* value) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_get_property_trivial(bus_, kService, kObject, kService, name, &error,
                                                  type, value);
        // Copied before the error is freed, since the text belongs to it.
        std::string failed = r < 0 ? busErrorText(error, r) : std::string();
        sd_bus_error_free(&error);
        return failed;
    }

    template <typename Value>
    std::string call(const char* method, const char* types, std::uint64_t thread, Value value) {
        if (!bus_)
            return openError_;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // The arguments are variadic, so Value must have exactly the type that the second letter
        // of `types` names: 'u' unsigned, 'i' signed, both 32 bits.
        const int r = sd_bus_call_method(bus_, kService, kObject, kService, method, &error, nullptr,
                                         types, thread, value);
        std::string failed = r < 0 ? busErrorText(error, r) : std::string();
        sd_bus_error_free(&error);
        return failed;
    }

    sd_bus* bus_ = nullptr;
    std::string openError_;
};

class ProcessRtTimeLimit : public RtTimeLimit {
  public:
    int get(rlimit& limit) override { return ::getrlimit(RLIMIT_RTTIME, &limit) == 0 ? 0 : -errno; }
    int set(const rlimit& limit) override {
        return ::setrlimit(RLIMIT_RTTIME, &limit) == 0 ? 0 : -errno;
    }
};

// Real-time priority, or why not.
std::string askRealtime(RealtimeKitBus& bus, RtTimeLimit& limit, const RealtimeKitLimits& limits,
                        std::uint64_t thread, int priority, RealtimeKitGrant& grant) {
    // Asked for 50 where the service allows 20, this requests 20 rather than being refused.
    const int granted = std::min(priority, limits.maxRealtimePriority);
    if (granted < 1)
        return translate("vadazu", "RealtimeKit allows no real-time priority");
    // The soft limit must stay below the hard one, both above zero.
    if (limits.rtTimeUSecMax < 2)
        return translate("vadazu", "RealtimeKit allows no real-time CPU time");
    rlimit current{};
    if (const int r = limit.get(current); r < 0)
        return fill(translate("vadazu", "RLIMIT_RTTIME: %1"), {errorText(-r)});
    rlimit wanted{};
    // Limits are only ever lowered, as an ordinary process cannot raise its hard limit again. From
    // unlimited and a service maximum of 200000 us, the hard limit becomes 200000 and the soft one
    // 100000; a smaller limit already in place is kept.
    wanted.rlim_max = std::min(current.rlim_max, static_cast<rlim_t>(limits.rtTimeUSecMax));
    wanted.rlim_cur = std::min(current.rlim_cur, wanted.rlim_max / 2);
    // A repeated request finds the limits in place and sets nothing.
    if (wanted.rlim_cur != current.rlim_cur || wanted.rlim_max != current.rlim_max) {
        if (const int r = limit.set(wanted); r < 0)
            return fill(translate("vadazu", "RLIMIT_RTTIME: %1"), {errorText(-r)});
    }
    const std::string refused = bus.makeThreadRealtime(thread, static_cast<std::uint32_t>(granted));
    if (!refused.empty())
        return fill(translate("vadazu", "RealtimeKit refused real-time priority: %1"), {refused});
    // Written only after the service agreed: the caller tells success from failure by the kind. A
    // refusal leaves the lowered RLIMIT_RTTIME as it is.
    grant.kind = RealtimeKitGrant::Kind::Realtime;
    grant.priority = granted;
    return {};
}

}  // namespace

std::string RealtimeKitGrant::describe() const {
    switch (kind) {
        case Kind::Realtime:
            return translate("vadazu", "real-time priority from RealtimeKit");
        case Kind::HighPriority:
            return fill(translate("vadazu", "high priority (nice %1) from RealtimeKit; %2"),
                        {std::to_string(nice), refusal});
        case Kind::None:
            break;
    }
    return fill(translate("vadazu", "normal priority (no rtprio right; %1)"), {refusal});
}

RealtimeKitGrant askRealtimeKit(RealtimeKitBus& bus, RtTimeLimit& limit, std::uint64_t thread,
                                int priority, int nice) {
    RealtimeKitGrant grant;
    RealtimeKitLimits limits;
    // Without the limits neither request is tried, and the grant stays at None.
    if (const std::string failed = bus.readLimits(limits); !failed.empty()) {
        grant.refusal = fill(translate("vadazu", "RealtimeKit not reachable: %1"), {failed});
        return grant;
    }
    grant.refusal = askRealtime(bus, limit, limits, thread, priority, grant);
    if (grant.kind == RealtimeKitGrant::Kind::Realtime)
        return grant;
    // A lower nice level means more priority, so the larger number is the modest one: -20 asked
    // with a minimum of -15 gives -15, while -11 stays -11.
    const int granted = std::max(nice, limits.minNiceLevel);
    const std::string refused = bus.makeThreadHighPriority(thread, granted);
    if (refused.empty()) {
        grant.kind = RealtimeKitGrant::Kind::HighPriority;
        grant.nice = granted;
    } else {
        // Appended, so that the reason real-time priority failed is still reported first.
        grant.refusal +=
            "; " + fill(translate("vadazu", "RealtimeKit refused high priority: %1"), {refused});
    }
    return grant;
}

std::unique_ptr<RealtimeKitBus> systemRealtimeKit() {
    return std::make_unique<SystemBusRealtimeKit>();
}

RtTimeLimit& processRtTimeLimit() {
    static ProcessRtTimeLimit limit;
    return limit;
}

RealtimeKitGrant askRealtimeKitForThisThread(int priority, int nice) {
    const std::unique_ptr<RealtimeKitBus> bus = systemRealtimeKit();
    // The service knows threads by their kernel id, which gettid() gives and pthread_self() does
    // not. The bus connection is closed on return; the grant keeps its own copies of the texts.
    return askRealtimeKit(*bus, processRtTimeLimit(), static_cast<std::uint64_t>(::gettid()),
                          priority, nice);
}

}  // namespace vadazu

// What the keying thread asks RealtimeKit for, against a fake daemon and a fake RLIMIT_RTTIME:
// the daemon's limits respected, the time limit set before real-time is asked, high priority
// when real-time is refused. The real daemon: tests/program/RealtimeKitTest.cpp.
#include "platform/RealtimeKit.h"

#include <gtest/gtest.h>

#include <string>

namespace vadazu::test {
namespace {

constexpr std::uint64_t kThread = 4242;
constexpr rlim_t kInf = RLIM_INFINITY;

// Stands in for the daemon. An empty answer means granted, any other text is the reason for a
// refusal and turns up in describe(). Requests are noted in `calls`, but reading the limits is
// not, so the "no daemon" row expects an empty string.
class FakeBus : public RealtimeKitBus {
  public:
    const RealtimeKitLimits* limits = nullptr;  // none: not reachable
    std::string realtimeAnswer;
    std::string highPriorityAnswer;
    std::string calls;  // "; " between them

    std::string readLimits(RealtimeKitLimits& out) override {
        if (!limits)
            return "no such name";
        out = *limits;
        return {};
    }
    std::string makeThreadRealtime(std::uint64_t thread, std::uint32_t priority) override {
        note("realtime " + std::to_string(thread) + " " + std::to_string(priority));
        return realtimeAnswer;
    }
    std::string makeThreadHighPriority(std::uint64_t thread, std::int32_t nice) override {
        note("nice " + std::to_string(thread) + " " + std::to_string(nice));
        return highPriorityAnswer;
    }
    void note(const std::string& call) { calls += (calls.empty() ? "" : "; ") + call; }
};

// Stands in for the process's RLIMIT_RTTIME. It notes its changes in the bus's `calls`, not in a
// list of its own, because the order between setting the limit and asking for real-time is what
// the cases check. The bus must outlive it.
class FakeLimit : public RtTimeLimit {
  public:
    explicit FakeLimit(FakeBus& bus) : bus_(bus) {}
    rlimit value{kInf, kInf};
    int setResult = 0;

    int get(rlimit& out) override {
        out = value;
        return 0;
    }
    int set(const rlimit& wanted) override {
        bus_.note("rlimit " + text(wanted.rlim_cur) + " " + text(wanted.rlim_max));
        // The attempt is noted above even when it fails, which is why the -EPERM row still lists
        // "rlimit 100000 200000" while the value stays as it was.
        if (setResult == 0)
            value = wanted;
        return setResult;
    }
    static std::string text(rlim_t v) { return v == kInf ? "inf" : std::to_string(v); }

  private:
    FakeBus& bus_;
};

using K = RealtimeKitGrant::Kind;
// In order: the highest priority, the lowest nice level and the longest real-time CPU time in
// microseconds. From 200000 the expected hard limit is 200000 and the soft one half of it, 100000.
constexpr RealtimeKitLimits kDebian{20, -15, 200000};
constexpr RealtimeKitLimits kNoRealtime{0, -10, 200000};
constexpr RealtimeKitLimits kNoCpuTime{20, -15, 0};
constexpr rlimit kUnlimited{kInf, kInf};
// Both values are already under what kDebian would bring (100000 and 200000), so no set call is
// expected.
constexpr rlimit kLower{50000, 100000};
// Soft and hard are limited separately: 50000 is under 100000 and stays, the unlimited hard value
// comes down to 200000.
constexpr rlimit kSoftOnly{50000, kInf};

struct Case {
    const char* why;
    const RealtimeKitLimits* limits;
    rlimit before;
    // What FakeLimit::set returns: 0 or a negative errno, whose text then appears in the
    // description.
    int setResult;
    // A lower nice level is a stronger request, so the daemon's minimum bounds it from below: -20
    // against -15 is asked as -15, while -5 passes unchanged.
    int priority, nice;  // asked for
    const char* realtimeAnswer;
    const char* highPriorityAnswer;
    const char* calls;  // in order, the limit's and the daemon's
    RealtimeKitGrant::Kind kind;
    // 0 where nothing was granted.
    int granted;  // priority or nice
    const char* described;
};

// Each row is one full run. In the "Access denied" row the limit is set first, real-time is asked
// and refused, then -20 is raised to -15 and granted. The calls go straight from "realtime" to
// "nice": the lowered time limit is not put back after a refusal.
const Case kCases[] = {
    {"the daemon's time limit is set, soft below hard so SIGXCPU comes before SIGKILL", &kDebian,
     kUnlimited, 0, 1, -20, "", "", "rlimit 100000 200000; realtime 4242 1", K::Realtime, 1,
     "real-time priority from RealtimeKit"},
    {"a lower limit already set is kept", &kDebian, kLower, 0, 1, -20, "", "", "realtime 4242 1",
     K::Realtime, 1, "real-time priority from RealtimeKit"},
    {"a hard limit above the daemon's is lowered, the soft one kept", &kDebian, kSoftOnly, 0, 1,
     -20, "", "", "rlimit 50000 200000; realtime 4242 1", K::Realtime, 1,
     "real-time priority from RealtimeKit"},
    {"a priority above the daemon's maximum is lowered to it", &kDebian, kUnlimited, 0, 30, -20, "",
     "", "rlimit 100000 200000; realtime 4242 20", K::Realtime, 20,
     "real-time priority from RealtimeKit"},
    {"refused real-time: high priority at the daemon's lowest nice level", &kDebian, kUnlimited, 0,
     1, -20, "Access denied", "", "rlimit 100000 200000; realtime 4242 1; nice 4242 -15",
     K::HighPriority, -15,
     "high priority (nice -15) from RealtimeKit; RealtimeKit refused real-time priority: Access "
     "denied"},
    {"a nice level the daemon allows is asked as it is", &kDebian, kUnlimited, 0, 1, -5, "no", "",
     "rlimit 100000 200000; realtime 4242 1; nice 4242 -5", K::HighPriority, -5,
     "high priority (nice -5) from RealtimeKit; RealtimeKit refused real-time priority: no"},
    {"no real-time priority allowed: not asked, nor the limit touched", &kNoRealtime, kUnlimited, 0,
     1, -20, "", "", "nice 4242 -10", K::HighPriority, -10,
     "high priority (nice -10) from RealtimeKit; RealtimeKit allows no real-time priority"},
    {"no real-time CPU time allowed: a zero limit would kill the thread at once", &kNoCpuTime,
     kUnlimited, 0, 1, -20, "", "", "nice 4242 -15", K::HighPriority, -15,
     "high priority (nice -15) from RealtimeKit; RealtimeKit allows no real-time CPU time"},
    {"the limit cannot be set: real-time is not asked", &kDebian, kUnlimited, -EPERM, 1, -20, "",
     "", "rlimit 100000 200000; nice 4242 -15", K::HighPriority, -15,
     "high priority (nice -15) from RealtimeKit; RLIMIT_RTTIME: Operation not permitted"},
    {"both refused", &kDebian, kUnlimited, 0, 1, -20, "Access denied", "Access denied",
     "rlimit 100000 200000; realtime 4242 1; nice 4242 -15", K::None, 0,
     "normal priority (no rtprio right; RealtimeKit refused real-time priority: Access denied; "
     "RealtimeKit refused high priority: Access denied)"},
    {"no daemon: nothing asked, nothing changed", nullptr, kUnlimited, 0, 1, -20, "", "", "",
     K::None, 0, "normal priority (no rtprio right; RealtimeKit not reachable: no such name)"},
};

TEST(RealtimeKit, AsksWithinTheDaemonsLimits) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // New fakes for each row, since `calls` only grows and a limit set by one row would change
        // what the next one finds.
        FakeBus bus;
        bus.limits = c.limits;
        bus.realtimeAnswer = c.realtimeAnswer;
        bus.highPriorityAnswer = c.highPriorityAnswer;
        FakeLimit limit(bus);
        limit.value = c.before;
        limit.setResult = c.setResult;

        const RealtimeKitGrant grant = askRealtimeKit(bus, limit, kThread, c.priority, c.nice);
        // Compared as one string, so an extra request or a changed order fails as much as a wrong
        // number.
        EXPECT_EQ(bus.calls, c.calls);
        EXPECT_EQ(grant.kind, c.kind);
        // Only the field that belongs to the kind is compared; a K::None row checks that nice is
        // 0.
        EXPECT_EQ(c.kind == K::Realtime ? grant.priority : grant.nice, c.granted);
        EXPECT_EQ(grant.describe(), c.described);
    }
}

}  // namespace
}  // namespace vadazu::test

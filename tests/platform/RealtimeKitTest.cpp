// What the keying thread asks RealtimeKit for, against a fake daemon and a fake RLIMIT_RTTIME:
// the daemon's limits respected, the time limit set before real-time is asked, high priority
// when real-time is refused. The real daemon: tests/program/RealtimeKitTest.cpp.
#include "platform/RealtimeKit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vadazu::test {
namespace {

constexpr std::uint64_t kThread = 4242;
constexpr rlim_t kInf = RLIM_INFINITY;

class FakeBus : public RealtimeKitBus {
  public:
    std::optional<RealtimeKitLimits> limits;  // nothing: not reachable
    std::string realtimeAnswer;
    std::string highPriorityAnswer;
    std::vector<std::string> calls;

    std::string readLimits(RealtimeKitLimits& out) override {
        if (!limits)
            return "no such name";
        out = *limits;
        return {};
    }
    std::string makeThreadRealtime(std::uint64_t thread, std::uint32_t priority) override {
        calls.push_back("realtime " + std::to_string(thread) + " " + std::to_string(priority));
        return realtimeAnswer;
    }
    std::string makeThreadHighPriority(std::uint64_t thread, std::int32_t nice) override {
        calls.push_back("nice " + std::to_string(thread) + " " + std::to_string(nice));
        return highPriorityAnswer;
    }
};

class FakeLimit : public RtTimeLimit {
  public:
    rlimit value{kInf, kInf};
    int setResult = 0;
    std::vector<std::string>* calls = nullptr;

    int get(rlimit& out) override {
        out = value;
        return 0;
    }
    int set(const rlimit& wanted) override {
        calls->push_back("rlimit " + text(wanted.rlim_cur) + " " + text(wanted.rlim_max));
        if (setResult == 0)
            value = wanted;
        return setResult;
    }
    static std::string text(rlim_t v) { return v == kInf ? "inf" : std::to_string(v); }
};

struct Case {
    const char* why;
    std::optional<RealtimeKitLimits> limits;
    rlimit before;
    int setResult;
    int priority, nice;  // asked for
    const char* realtimeAnswer;
    const char* highPriorityAnswer;
    std::vector<std::string> calls;  // in order, the limit's and the daemon's
    RealtimeKitGrant::Kind kind;
    int granted;  // priority or nice
    const char* described;
};

using K = RealtimeKitGrant::Kind;
constexpr RealtimeKitLimits kDebian{20, -15, 200000};

const Case kCases[] = {
    {"the daemon's time limit is set, soft below hard so SIGXCPU comes before SIGKILL",
     kDebian,
     {kInf, kInf},
     0,
     1,
     -20,
     "",
     "",
     {"rlimit 100000 200000", "realtime 4242 1"},
     K::Realtime,
     1,
     "real-time priority from RealtimeKit"},
    {"a lower limit already set is kept",
     kDebian,
     {50000, 100000},
     0,
     1,
     -20,
     "",
     "",
     {"realtime 4242 1"},
     K::Realtime,
     1,
     "real-time priority from RealtimeKit"},
    {"a hard limit above the daemon's is lowered, the soft one kept",
     kDebian,
     {50000, kInf},
     0,
     1,
     -20,
     "",
     "",
     {"rlimit 50000 200000", "realtime 4242 1"},
     K::Realtime,
     1,
     "real-time priority from RealtimeKit"},
    {"a priority above the daemon's maximum is lowered to it",
     kDebian,
     {kInf, kInf},
     0,
     30,
     -20,
     "",
     "",
     {"rlimit 100000 200000", "realtime 4242 20"},
     K::Realtime,
     20,
     "real-time priority from RealtimeKit"},
    {"refused real-time: high priority at the daemon's lowest nice level",
     kDebian,
     {kInf, kInf},
     0,
     1,
     -20,
     "Access denied",
     "",
     {"rlimit 100000 200000", "realtime 4242 1", "nice 4242 -15"},
     K::HighPriority,
     -15,
     "high priority (nice -15) from RealtimeKit; RealtimeKit refused real-time priority: Access "
     "denied"},
    {"a nice level the daemon allows is asked as it is",
     kDebian,
     {kInf, kInf},
     0,
     1,
     -5,
     "no",
     "",
     {"rlimit 100000 200000", "realtime 4242 1", "nice 4242 -5"},
     K::HighPriority,
     -5,
     "high priority (nice -5) from RealtimeKit; RealtimeKit refused real-time priority: no"},
    {"no real-time priority allowed: not asked, nor the limit touched",
     RealtimeKitLimits{0, -10, 200000},
     {kInf, kInf},
     0,
     1,
     -20,
     "",
     "",
     {"nice 4242 -10"},
     K::HighPriority,
     -10,
     "high priority (nice -10) from RealtimeKit; RealtimeKit allows no real-time priority"},
    {"no real-time CPU time allowed: a zero limit would kill the thread at once",
     RealtimeKitLimits{20, -15, 0},
     {kInf, kInf},
     0,
     1,
     -20,
     "",
     "",
     {"nice 4242 -15"},
     K::HighPriority,
     -15,
     "high priority (nice -15) from RealtimeKit; RealtimeKit allows no real-time CPU time"},
    {"the limit cannot be set: real-time is not asked",
     kDebian,
     {kInf, kInf},
     -EPERM,
     1,
     -20,
     "",
     "",
     {"rlimit 100000 200000", "nice 4242 -15"},
     K::HighPriority,
     -15,
     "high priority (nice -15) from RealtimeKit; RLIMIT_RTTIME: Operation not permitted"},
    {"both refused",
     kDebian,
     {kInf, kInf},
     0,
     1,
     -20,
     "Access denied",
     "Access denied",
     {"rlimit 100000 200000", "realtime 4242 1", "nice 4242 -15"},
     K::None,
     0,
     "normal priority (no rtprio right; RealtimeKit refused real-time priority: Access denied; "
     "RealtimeKit refused high priority: Access denied)"},
    {"no daemon: nothing asked, nothing changed",
     std::nullopt,
     {kInf, kInf},
     0,
     1,
     -20,
     "",
     "",
     {},
     K::None,
     0,
     "normal priority (no rtprio right; RealtimeKit not reachable: no such name)"},
};

TEST(RealtimeKit, AsksWithinTheDaemonsLimits) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        FakeBus bus;
        bus.limits = c.limits;
        bus.realtimeAnswer = c.realtimeAnswer;
        bus.highPriorityAnswer = c.highPriorityAnswer;
        FakeLimit limit;
        limit.value = c.before;
        limit.setResult = c.setResult;
        limit.calls = &bus.calls;

        const RealtimeKitGrant grant = askRealtimeKit(bus, limit, kThread, c.priority, c.nice);
        EXPECT_EQ(bus.calls, c.calls);
        EXPECT_EQ(grant.kind, c.kind);
        EXPECT_EQ(c.kind == K::Realtime ? grant.priority : grant.nice, c.granted);
        EXPECT_EQ(grant.describe(), c.described);
    }
}

}  // namespace
}  // namespace vadazu::test

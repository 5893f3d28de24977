// The guardian's judgement in virtual time: it follows its own look schedule through a script
// of what the keyer does, and the release must come kStallNs after the keyer's last sign of
// life, however long the keyer idled before the key line closed.
#include "platform/GuardianWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/EmergencyRelease.h"
#include "platform/Guardian.h"

#include <algorithm>
#include <optional>

namespace vadazu {
namespace {

constexpr std::int64_t kMs = 1'000'000;
// The stall limit the operator is promised, written here rather than taken from the code.
constexpr std::int64_t kTwoSeconds = 2'000 * kMs;
// No run below needs more looks than this; a look that does not move forward ends the run.
constexpr int kMostLooks = 100'000;

// The keyer as the guardian sees it: idle (asleep, no sign of life) until `keyDownNs`, then a
// key line closed for good with a sign of life every `beatEveryNs`, the last one at or before
// `stopNs` (a SIGSTOP); from `resumeNs` it moves all the time.
struct Keyer {
    std::int64_t keyDownNs = -1;
    std::int64_t beatEveryNs = 500 * kMs;
    std::int64_t stopNs = -1;
    std::int64_t resumeNs = -1;
    bool frozen = false;

    std::int64_t lastBeat(std::int64_t t) const {
        if (resumeNs >= 0 && t >= resumeNs)
            return t;
        if (keyDownNs < 0 || t < keyDownNs)
            return 0;
        const std::int64_t end = stopNs >= 0 ? std::min(t, stopNs) : t;
        return keyDownNs + (end - keyDownNs) / beatEveryNs * beatEveryNs;
    }
    bool keyClosed(std::int64_t t) const { return keyDownNs >= 0 && t >= keyDownNs; }
};

struct Watched {
    std::optional<std::int64_t> releasedNs;
    std::optional<double> toldStillSeconds;
    int looks = 0;
    int wakes = 0;  // the guardian's own, as its loop sleeps between looks
};

Watched follow(const Keyer& k, std::int64_t untilNs, std::int64_t firstLookNs = 0) {
    GuardianWatch watch;
    Watched run;
    bool released = false;
    for (std::int64_t t = firstLookNs; t < untilNs;) {
        const bool closed = !released && k.keyClosed(t);
        const GuardianWatch::Look l = watch.look(t, closed, k.lastBeat(t), k.frozen);
        ++run.looks;
        if (l.release && !run.releasedNs) {
            run.releasedNs = t;
            released = true;
        }
        if (l.runsAgain)
            run.toldStillSeconds = l.stillSeconds;
        // A look that does not move forward would loop for ever.
        if (l.nextLookNs <= t || run.looks >= kMostLooks) {
            ADD_FAILURE() << "look " << run.looks << " at " << t << " ns: next at " << l.nextLookNs;
            break;
        }
        // Its loop: asleep until the look is due (a message on the link aside).
        while (t < l.nextLookNs) {
            t += std::max<std::int64_t>(GuardianWatch::sleepNs(t, l.nextLookNs), 1);
            ++run.wakes;
        }
    }
    return run;
}

struct StallCase {
    const char* name;
    std::int64_t firstLookNs;  // the guardian's phase against the keyer's
    std::int64_t keyDownNs;
    std::int64_t stopNs;
};

TEST(GuardianWatch, AStallIsReleasedTwoSecondsAfterTheLastSignOfLifeAfterAnyIdleTime) {
    // The key closes at every phase of the guardian's idle looks, after a long idle time or
    // none, and the keyer stops at once or a few signs of life later.
    const StallCase cases[] = {
        {"at once, key down just after a look", 0, 10'001 * kMs, 10'001 * kMs},
        {"at once, key down just before a look", 0, 10'999 * kMs, 10'999 * kMs},
        {"at once, mid-way", 0, 10'500 * kMs, 10'500 * kMs},
        {"after an hour idle", 0, 3'600'300 * kMs, 3'600'300 * kMs},
        {"key down at start", 0, 0, 100 * kMs},
        {"after some signs of life", 300 * kMs, 20'000 * kMs, 21'700 * kMs},
    };
    for (const StallCase& c : cases) {
        Keyer k;
        k.keyDownNs = c.keyDownNs;
        k.stopNs = c.stopNs;
        const std::int64_t last = k.lastBeat(c.stopNs);
        const Watched run = follow(k, last + 10'000 * kMs, c.firstLookNs);
        ASSERT_TRUE(run.releasedNs) << c.name;
        EXPECT_GT(*run.releasedNs - last, kTwoSeconds) << c.name;
        EXPECT_LE(*run.releasedNs - last, kTwoSeconds + 2 * kMs) << c.name;
    }
}

TEST(GuardianWatch, NothingIsReleasedWhileTheKeyerMovesOrWithTheKeyOpen) {
    struct Case {
        const char* name;
        Keyer keyer;
    };
    Keyer sending;  // a key line closed for a minute, signs of life every 500 ms
    sending.keyDownNs = 1'000 * kMs;
    Keyer slowest = sending;  // a character inside a paddle element: 1.4 s between signs
    slowest.beatEveryNs = 1'400 * kMs;
    Keyer idleStopped;  // stopped with every line open
    idleStopped.stopNs = 1'000 * kMs;
    Keyer dying = sending;  // the keyer's own fatal path releases
    dying.stopNs = 5'000 * kMs;
    dying.frozen = true;
    for (const Case& c : {Case{"sending", sending}, Case{"slowest", slowest},
                          Case{"idle, stopped", idleStopped}, Case{"frozen", dying}}) {
        const Watched run = follow(c.keyer, 60'000 * kMs);
        EXPECT_FALSE(run.releasedNs) << c.name;
    }
}

TEST(GuardianWatch, LooksOncePerSecondIdleAndRarelyWhileTheKeyerMoves) {
    const Watched idle = follow(Keyer{}, 60'000 * kMs);
    EXPECT_LE(idle.looks, 61);
    // Idle it wakes for its looks alone: once a second.
    EXPECT_LE(idle.wakes, 61);
    Keyer sending;
    sending.keyDownNs = 0;
    const Watched busy = follow(sending, 60'000 * kMs);
    // Each look sleeps to the stall that the last sign of life would make.
    EXPECT_LE(busy.looks, 31);
    EXPECT_LE(busy.wakes, 31);
}

TEST(GuardianWatch, AKeyerThatRunsAgainIsToldHowLongItStoodStill) {
    Keyer k;
    k.keyDownNs = 1'000 * kMs;
    k.stopNs = 1'000 * kMs;
    k.resumeNs = 7'000 * kMs;
    const Watched run = follow(k, 10'000 * kMs);
    ASSERT_TRUE(run.releasedNs);
    ASSERT_TRUE(run.toldStillSeconds);
    EXPECT_NEAR(*run.toldStillSeconds, 6.0, 0.15);
}

// The guardian says what its release did: a device that refused it or did not answer in time
// (a hung adapter) is not said to be opened.
TEST(GuardianReport, SaysWhichLineWasHeldAndTriedToOpenWhenTheReleaseDidNotAnswer) {
    struct Row {
        const char* report;
        const char* says;
    };
    const Row rows[] = {
        {"S6.0\tLPT1\t2\tk\t1",
         "with the key line of LPT1 closed: its guardian opened the key and PTT lines after 2 s"},
        {"S6.0\tLPT1\t2\tp\t1",
         "with the PTT line of LPT1 closed: its guardian opened the key and PTT lines after 2 s"},
        {"S6.0\tLPT1\t2\tk\t0",
         "key line of LPT1 closed: its guardian tried to open the key "
         "and PTT lines after 2 s, but the device did not answer"},
        {"S6.0\tLPT1\t2\tp\t0",
         "PTT line of LPT1 closed: its guardian tried to open the key "
         "and PTT lines after 2 s, but the device did not answer"},
        // An older guardian's report, without the figures.
        {"S6.0\tLPT1\t2", "key line of LPT1 closed: its guardian opened the key"},
    };
    for (const Row& r : rows) {
        const std::string said = Guardian::stallMessage(r.report);
        EXPECT_NE(said.find(r.says), std::string::npos) << r.report << ": " << said;
    }
}

TEST(GuardianReport, TheReleaseSaysWhetherItReachedTheDevice) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // No modem lines, no data register: the call fails, and says so.
    EXPECT_EQ(EmergencyRelease::releaseDevice(fd, EmergencyRelease::Kind::SerialLines), -ENOTTY);
    EXPECT_LT(EmergencyRelease::releaseDevice(fd, EmergencyRelease::Kind::ParportData), 0);
    ::close(fd);
    EXPECT_EQ(EmergencyRelease::releaseDevice(-1, EmergencyRelease::Kind::SerialLines), -EBADF);
}

}  // namespace
}  // namespace vadazu

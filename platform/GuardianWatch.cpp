/*
 * Judges a stall by comparing the last beat with the clock, keeping one value between looks: the
 * beat a release was asked for, or -1.
 */
#include "platform/GuardianWatch.h"

#include <algorithm>

namespace vadazu {

namespace {
// A look due at the stall's end comes this much after it, so the stall is past.
constexpr std::int64_t kPastNs = 1'000'000;
}  // namespace

GuardianWatch::Look GuardianWatch::look(std::int64_t nowNs, bool keyClosed, std::int64_t lastBeatNs,
                                        bool frozen) {
    Look l;
    if (releasedBeatNs_ >= 0) {
        if (lastBeatNs != releasedBeatNs_) {
            l.runsAgain = true;
            l.stillSeconds = static_cast<double>(lastBeatNs - releasedBeatNs_) / 1e9;
            // No return here: the new beat is judged in the same look, which can therefore set
            // both runsAgain and release.
            releasedBeatNs_ = -1;
        } else {
            l.nextLookNs = nowNs + kReleasedLookNs;
            return l;
        }
    }
    if (frozen || !keyClosed) {
        l.nextLookNs = nowNs + kIdleLookNs;
        return l;
    }
    const std::int64_t stallAt = lastBeatNs + kStallNs;
    if (nowNs > stallAt) {
        l.release = true;
        releasedBeatNs_ = lastBeatNs;
        l.nextLookNs = nowNs + kReleasedLookNs;
        return l;
    }
    // A beat at 10 s looked at 10.5 s gives min(12.001, 12.5), so 12.001 s.
    l.nextLookNs = std::min(stallAt + kPastNs, nowNs + kStallNs);
    return l;
}

}  // namespace vadazu

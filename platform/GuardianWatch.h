#pragma once
// The guardian's judgement of a keyer that may have stopped, apart from its process: what it
// sees at each look (a key or PTT line closed, the keying thread's last sign of life), what it
// does, and when it looks next. No system call, so it is tested in virtual time.
//
// With every key and PTT line open nothing can be stuck, and the guardian looks only once a second:
// a line closed meanwhile is seen well before its stall could be due, and since the keying
// thread stamps each sign of life with the monotonic clock, the release still comes
// kStallNs after the last one, not after the look that saw the line closed. With a line
// closed it sleeps to that moment, and sleeps again as long as the keying thread moves. The
// keyer's death needs no look: the guardian blocks on its link, which closes with it.
#include <cstdint>

namespace vadazu {

class GuardianWatch {
  public:
    // As long as the keyer's own key-down watchdog: no element the keyer times is longer.
    static constexpr std::int64_t kStallNs = 2'000'000'000;
    // Every key line open: a line closed meanwhile is seen within this, before kStallNs.
    static constexpr std::int64_t kIdleLookNs = 1'000'000'000;
    // After a release, until the keyer runs again: how late it is told.
    static constexpr std::int64_t kReleasedLookNs = 100'000'000;

    struct Look {
        bool release = false;       // open every line now
        bool runsAgain = false;     // the keyer moves after a release: tell it
        double stillSeconds = 0;    // with runsAgain: how long it did not move
        std::int64_t nextLookNs{};  // when to look next, on the monotonic clock
    };

    // A look at `nowNs`. `keyClosed` must be read before `lastBeatNs`: a line closes only
    // after a fresh sign of life, so a stale one is never taken for a stall. `frozen`: the
    // keyer is dying and releases the lines itself.
    Look look(std::int64_t nowNs, bool keyClosed, std::int64_t lastBeatNs, bool frozen);

    // How long the guardian sleeps at `nowNs`: until its next look, and no sooner (the keyer
    // learns from the kernel whether the guardian runs, so no sign of life of its own is due).
    static std::int64_t sleepNs(std::int64_t nowNs, std::int64_t nextLookNs) {
        return nextLookNs > nowNs ? nextLookNs - nowNs : 0;
    }

  private:
    std::int64_t releasedBeatNs_ = -1;  // the last sign of life before a release not yet told
};

}  // namespace vadazu

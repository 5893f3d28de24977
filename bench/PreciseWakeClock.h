#pragma once
// The Linux clock with one change tried out here before it goes into the engine: a wait whose end
// is a key edge (a plain sleep, or the end of the tone being keyed) blocks until `spinUs` before
// the deadline and spins the rest, so the edge does not carry the kernel's wake-up latency. The
// 1 ms timer ticks still block all the way. With spinUs 0 it is the program's clock unchanged.
#include <cstdint>

#include "engine/Inbox.h"
#include "engine/Tone.h"
#include "platform/LinuxClock.h"

namespace vadazu::bench {

class PreciseWakeClock : public LinuxClock {
  public:
    PreciseWakeClock(bool tryRealtime, std::int64_t spinUs)
        : LinuxClock(tryRealtime), spinUs_(spinUs) {}

    // The tone whose end is an edge; read on the keying thread only.
    void watch(const Tone* tone) { tone_ = tone; }

    void waitUntil(std::int64_t deadlineUs, Inbox& inbox, bool wakeOnActions) override {
        // A tick due just before the tone ends is waited for precisely too: the ticks run on a
        // 1 ms grid that starts at the key-down, so one falls due right at the end of every
        // element, and waking late for it makes the key-up late.
        const bool edge =
            spinUs_ > 0 && (!wakeOnActions || (tone_ && tone_->endUs() >= deadlineUs &&
                                               tone_->endUs() - deadlineUs <= spinUs_));
        if (!edge) {
            LinuxClock::waitUntil(deadlineUs, inbox, wakeOnActions);
            return;
        }
        if (nowUs() < deadlineUs - spinUs_) {
            LinuxClock::waitUntil(deadlineUs - spinUs_, inbox, wakeOnActions);
            // Woken early by an action or a stop: the caller looks and waits again.
            if (nowUs() < deadlineUs - spinUs_)
                return;
        }
        while (nowUs() < deadlineUs) {
            if (inbox.stopRequested() || (wakeOnActions && inbox.hasActions()))
                return;
        }
    }

  private:
    std::int64_t spinUs_;
    const Tone* tone_ = nullptr;
};

}  // namespace vadazu::bench

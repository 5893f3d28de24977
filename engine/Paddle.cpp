// The paddle poller (Timer2).
#include <algorithm>

#include "engine/Keyer.h"
#include "engine/Translate.h"

namespace vadazu {

void Keyer::tellPaddleStuck() {
    view_.notify(fill(translate("vadazu",
                                "A paddle contact has been closed without a break for longer "
                                "than %1 dots: the paddle keys nothing until it opens. Check the "
                                "paddle and its cable."),
                      {std::to_string(PaddleWatchdog::kLimitDots)}));
}

// Read every tick only where a change cannot be told; otherwise at rest once the last sample
// had the contacts open and the paddle keys nothing: until a key line closed (by the sender,
// say) would be stuck, or for as long as none is closed.
namespace {
// With a key line closed the keying thread wakes at least this often: its guardian takes a
// thread that has not moved for 2 s with a key line closed for a stalled one (a tuning carrier
// lasts up to 10 s).
constexpr std::int64_t kKeyDownWakeUs = 500'000;
}  // namespace

std::int64_t Keyer::paddleRestUntil() const {
    if (bus_.contactsPolled(SPTadresa) || Broj == kStatusDot || Broj == kStatusDash ||
        Broj == kStatusBoth || (paddleKeyer_ && paddleKeyer_->state() != KeyerState::Idle))
        return EventLoop::kBusy;
    std::int64_t until = Clock::kNever;
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (keyDownSinceUs_[i] < 0)
            continue;
        std::int64_t limit = keyDownSinceUs_[i] + kKeyDownLimitUs;
        if (kBaseAddresses[i] == LPTadresa)
            limit = std::max(limit, tuneEndUs_);
        until = std::min({until, limit + 1, clock_.nowUs() + kKeyDownWakeUs});
    }
    // A lost device is tried again at the tick after this.
    return std::min(until, bus_.nextCheckUs());
}

void Keyer::Timer2_Timer() {
    checkKeyDownTime();
    bus_.checkDevices();
    Broj = bus_.Inp(SPTadresa);
    Broj1 = bus_.Inp(LPTadresa);
    if (paddleKeyer_) {
        const bool closed = Broj == kStatusDot || Broj == kStatusDash || Broj == kStatusBoth;
        const PaddleWatchdog::Verdict verdict =
            paddleWatchdog_.pollHeld(closed, clock_.nowUs(), UnitDelay);
        if (verdict == PaddleWatchdog::Verdict::Tripped)
            tellPaddleStuck();
        // A stuck contact reads as open: the element on the air ends, and nothing follows.
        runPaddleKeyer(verdict != PaddleWatchdog::Verdict::Key);
        return;
    }
    if (Pauza == 1) {
        paddleWatchdog_.reset();
        return;
    }
    const PaddleWatchdog::Verdict verdict =
        paddleWatchdog_.poll(Broj, Broj == kStatusDot, Broj == kStatusDash);
    if (verdict == PaddleWatchdog::Verdict::Tripped)
        tellPaddleStuck();
    if (verdict != PaddleWatchdog::Verdict::Key)
        return;
    const auto element = [this](std::int32_t durationMs) {
        const ElementOn on(elementOn_);
        TxOn();
        out(3);
        tone_.Beep(static_cast<float>(ActiveToneFrequency), durationMs);
        waitForTone();
        out(0);
        TxOff();
    };
    // Weighting lengthens the element; the poller times no gap to take it from.
    const int weight = weightMs(UnitDelay, Tastovanje.weight);
    if (Broj == kStatusDash)
        element(std::max(0, 3 * UnitDelay + weight));
    if (Broj == kStatusDot)
        element(std::max(0, UnitDelay + weight));
}

}  // namespace vadazu

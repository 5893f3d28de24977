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
    const bool polled = paddleSource_ ? paddleSource_->polled() : bus_.contactsPolled(SPTadresa);
    if (polled || Broj == kStatusDot || Broj == kStatusDash || Broj == kStatusBoth ||
        (paddleKeyer_ && paddleKeyer_->state() != KeyerState::Idle))
        return EventLoop::kBusy;
    // The single poller's hang time ends on a tick of its own.
    std::int64_t until = !paddleKeyer_ && paddlePtt_ ? singleHangEndUs_ : Clock::kNever;
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (keyDownSinceUs_[i] < 0)
            continue;
        std::int64_t limit = keyDownSinceUs_[i] + kKeyDownLimitUs;
        if (kBaseAddresses[i] == LPTadresa)
            limit = std::max(limit, tuneEndUs_);
        until = std::min({until, limit + 1, clock_.nowUs() + kKeyDownWakeUs});
    }
    // A lost device is tried again at the tick after this.
    if (paddleSource_)
        until = std::min(until, paddleSource_->nextCheckUs());
    return std::min(until, bus_.nextCheckUs());
}

void Keyer::Timer2_Timer() {
    checkKeyDownTime();
    bus_.checkDevices();
    if (paddleSource_) {
        paddleSource_->check();
        Broj = paddleSource_->status();
    } else {
        Broj = bus_.Inp(SPTadresa);
    }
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
        endSingleHang();
        return;
    }
    const PaddleWatchdog::Verdict verdict =
        paddleWatchdog_.poll(Broj, Broj == kStatusDot, Broj == kStatusDash);
    if (verdict == PaddleWatchdog::Verdict::Tripped)
        tellPaddleStuck();
    if (verdict != PaddleWatchdog::Verdict::Key || (Broj != kStatusDash && Broj != kStatusDot)) {
        endSingleHang();
        return;
    }
    // PTT goes on before the first element (and the lead passes) and stays on between elements
    // and for the hang time after the last, as in the keyer modes; a transmitter that the
    // sender or the TX button switched on stays theirs.
    const auto element = [this](std::int32_t durationMs) {
        if (Predaja == 0) {
            TxOn();
            paddlePtt_ = true;
            waitLead(paddleLeadMs(Tastovanje));
        }
        const ElementOn on(elementOn_);
        out(3);
        tone_.Beep(static_cast<float>(ActiveToneFrequency), durationMs);
        waitForTone();
        keyUpWrite();
        singleHangEndUs_ = clock_.nowUs() + std::int64_t{hangMs(Tastovanje, UnitDelay)} * 1000;
    };
    // Weighting lengthens the element; the poller times no gap to take it from.
    const int weight = weightMs(UnitDelay, Tastovanje.weight);
    if (Broj == kStatusDash)
        element(std::max(0, 3 * UnitDelay + weight));
    if (Broj == kStatusDot)
        element(std::max(0, UnitDelay + weight));
    // With no hang time PTT goes off with the key-up.
    endSingleHang();
}

void Keyer::endSingleHang() {
    if (!paddlePtt_ || clock_.nowUs() < singleHangEndUs_)
        return;
    if (Pre == 0 && Predaja == 1)
        TxOff();
    paddlePtt_ = false;
}

void Keyer::waitLead(int ms) {
    const std::int64_t dueUs = clock_.nowUs() + std::int64_t{ms} * 1000;
    while (clock_.nowUs() < dueUs) {
        if (dueUs - clock_.nowUs() <= kActionBudgetUs) {
            loop_.sleepUntilUs(dueUs);
            break;
        }
        loop_.processEvents();
        loop_.waitForEventsUntilUs(dueUs - kActionBudgetUs);
    }
}

}  // namespace vadazu

#include "engine/PaddlePoller.h"

#include <algorithm>
#include <utility>

#include "engine/Keyer.h"
#include "engine/Sender.h"
#include "engine/Translate.h"

namespace vadazu {

namespace {
// A straight key's tone has no known end: it sounds until the key-up, and never longer than
// the key line may stay closed.
constexpr std::int32_t kStraightToneMs = static_cast<std::int32_t>(kKeyDownLimitUs / 1000);
}  // namespace

PaddlePoller::PaddlePoller(KeyerVariables& v, Clock& clock, EventLoop& loop, PortBus& bus,
                           Tone& tone, View& view, KeyLines& lines, Sender& sender)
    : v_(v),
      clock_(clock),
      loop_(loop),
      bus_(bus),
      tone_(tone),
      view_(view),
      lines_(lines),
      sender_(sender) {}

void PaddlePoller::tellPaddleStuck() {
    view_.notify(fill(translate("vadazu",
                                "A paddle contact has been closed without a break for longer "
                                "than %1 dots: the paddle keys nothing until it opens. Check the "
                                "paddle and its cable."),
                      {std::to_string(PaddleWatchdog::kLimitDots)}));
}

// Read every tick only where a change cannot be told; otherwise at rest once the last sample
// had the contacts open and the paddle keys nothing: until a key line closed (by the sender,
// say) would be stuck, or for as long as none is closed.

std::int64_t PaddlePoller::restUntil() const {
    const bool polled = source_ ? source_->polled() : bus_.contactsPolled(v_.SPTadresa);
    if (polled || v_.Broj == kStatusDot || v_.Broj == kStatusDash || v_.Broj == kStatusBoth ||
        (paddleKeyer_ && paddleKeyer_->state() != KeyerState::Idle))
        return EventLoop::kBusy;
    // The single poller's hang time ends on a tick of its own.
    std::int64_t until = !paddleKeyer_ && paddlePtt_ ? singleHangEndUs_ : Clock::kNever;
    until = std::min(until, lines_.nextCheckUs(sender_.tuneEndUs()));
    // A lost device is tried again at the tick after this.
    if (source_)
        until = std::min(until, source_->nextCheckUs());
    return std::min(until, bus_.nextCheckUs());
}

void PaddlePoller::tick() {
    lines_.checkKeyDownTime(sender_.tuneEndUs());
    bus_.checkDevices();
    if (source_) {
        source_->check();
        v_.Broj = source_->status();
    } else {
        v_.Broj = bus_.Inp(v_.SPTadresa);
    }
    v_.Broj1 = bus_.Inp(v_.LPTadresa);
    if (paddleKeyer_) {
        const bool closed =
            v_.Broj == kStatusDot || v_.Broj == kStatusDash || v_.Broj == kStatusBoth;
        const PaddleWatchdog::Verdict verdict =
            paddleWatchdog_.pollHeld(closed, clock_.nowUs(), v_.UnitDelay);
        if (verdict == PaddleWatchdog::Verdict::Tripped)
            tellPaddleStuck();
        // A stuck contact reads as open: the element on the air ends, and nothing follows.
        runPaddleKeyer(verdict != PaddleWatchdog::Verdict::Key);
        return;
    }
    if (v_.Pauza == 1) {
        paddleWatchdog_.reset();
        endSingleHang();
        return;
    }
    const PaddleWatchdog::Verdict verdict =
        paddleWatchdog_.poll(v_.Broj, v_.Broj == kStatusDot, v_.Broj == kStatusDash);
    if (verdict == PaddleWatchdog::Verdict::Tripped)
        tellPaddleStuck();
    if (verdict != PaddleWatchdog::Verdict::Key ||
        (v_.Broj != kStatusDash && v_.Broj != kStatusDot)) {
        endSingleHang();
        return;
    }
    // PTT goes on before the first element (and the lead passes) and stays on between elements
    // and for the hang time after the last, as in the keyer modes; a transmitter that the
    // sender or the TX button switched on stays theirs.
    const auto element = [this](std::int32_t durationMs) {
        if (v_.Predaja == 0) {
            lines_.txOn();
            paddlePtt_ = true;
            waitLead(paddleLeadMs(v_.Tastovanje));
        }
        const auto on = lines_.elementOn();
        lines_.out(3);
        tone_.Beep(static_cast<float>(v_.ActiveToneFrequency), durationMs);
        sender_.waitForTone();
        lines_.keyUpWrite();
        singleHangEndUs_ =
            clock_.nowUs() + std::int64_t{hangMs(v_.Tastovanje, v_.UnitDelay)} * 1000;
    };
    // Weighting lengthens the element; the poller times no gap to take it from.
    const int weight = weightMs(v_.UnitDelay, v_.Tastovanje.weight);
    if (v_.Broj == kStatusDash)
        element(std::max(0, 3 * v_.UnitDelay + weight));
    if (v_.Broj == kStatusDot)
        element(std::max(0, v_.UnitDelay + weight));
    // With no hang time PTT goes off with the key-up.
    endSingleHang();
}

void PaddlePoller::endSingleHang() {
    if (!paddlePtt_ || clock_.nowUs() < singleHangEndUs_)
        return;
    if (v_.Pre == 0 && v_.Predaja == 1)
        lines_.txOff();
    paddlePtt_ = false;
}

void PaddlePoller::waitLead(int ms) {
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

void PaddlePoller::changeMode(PaddleMode mode) {
    releasePaddleKeyer();
    paddleKeyer_ = makePaddleKeyer(mode);
}

// A mode changed in the middle of an element: the element ends here, and the transmitter the
// paddle had switched on goes off unless text is being sent.
void PaddlePoller::releasePaddleKeyer() {
    if (paddleKeyer_ && paddleKeyer_->keyDown()) {
        tone_.stop();
        lines_.keyUpWrite();
    }
    if (paddlePtt_ && v_.Pre == 0 && v_.Predaja == 1)
        lines_.txOff();
    paddlePtt_ = false;
}

void PaddlePoller::runPaddleKeyer(bool contactsHeldOpen) {
    const bool both = !contactsHeldOpen && v_.Broj == kStatusBoth;
    bool dot = both || (!contactsHeldOpen && v_.Broj == kStatusDot);
    bool dash = both || (!contactsHeldOpen && v_.Broj == kStatusDash);
    if (v_.Tastovanje.swap)
        std::swap(dot, dash);
    // A transmitter already on needs no lead.
    const int leadMs = v_.Predaja == 1 ? 0 : paddleLeadMs(v_.Tastovanje);
    const PaddleInput in{clock_.nowUs(),
                         dot,
                         dash,
                         v_.Pauza == 1,
                         v_.UnitDelay,
                         weightMs(v_.UnitDelay, v_.Tastovanje.weight),
                         hangMs(v_.Tastovanje, v_.UnitDelay),
                         leadMs};
    for (const LineChanges::Change& c : paddleKeyer_->tick(in)) {
        switch (c.what) {
            case LineChange::PttOn:
                if (v_.Predaja == 0) {
                    lines_.txOn();
                    paddlePtt_ = true;
                }
                break;
            case LineChange::KeyDown:
                // The transmitter the TX button or the sender switched on stays theirs.
                if (v_.Predaja == 0) {
                    lines_.txOn();
                    paddlePtt_ = true;
                }
                lines_.keyDownWrite();
                tone_.Beep(static_cast<float>(v_.ActiveToneFrequency),
                           c.markMs < 0 ? kStraightToneMs : c.markMs);
                break;
            case LineChange::KeyUp:
                tone_.stop();
                lines_.keyUpWrite();
                break;
            case LineChange::PttOff:
                if (paddlePtt_ && v_.Pre == 0 && v_.Predaja == 1)
                    lines_.txOff();
                paddlePtt_ = false;
                break;
        }
    }
}

}  // namespace vadazu

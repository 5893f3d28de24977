// The paddle poller (Timer2).
#include "engine/Keyer.h"

namespace vadazu {

void Keyer::Timer2_Timer() {
    checkKeyDownTime();
    Broj = bus_.Inp(SPTadresa);
    Broj1 = bus_.Inp(LPTadresa);
    if (Pauza == 1) {
        paddleWatchdog_.reset();
        return;
    }
    const PaddleWatchdog::Verdict verdict =
        paddleWatchdog_.poll(Broj, Broj == kStatusDot, Broj == kStatusDash);
    if (verdict == PaddleWatchdog::Verdict::Tripped) {
        view_.notify("A paddle contact has been closed without a break for longer than " +
                     std::to_string(PaddleWatchdog::kLimitDots) +
                     " dots: the paddle keys nothing until it opens. Check the paddle and its "
                     "cable.");
    }
    if (verdict != PaddleWatchdog::Verdict::Key)
        return;
    const auto element = [this](std::int32_t durationMs) {
        TxOn();
        out(3);
        tone_.Beep(static_cast<float>(ActiveToneFrequency), durationMs);
        waitForTone();
        out(0);
        TxOff();
    };
    if (Broj == kStatusDash)
        element(3 * UnitDelay);
    if (Broj == kStatusDot)
        element(UnitDelay);
}

}  // namespace vadazu

// The paddle poller (Timer2).
#include "engine/Keyer.h"

namespace vadazu {

void Keyer::Timer2_Timer() {
    checkKeyDownTime();
    Broj = bus_.Inp(SPTadresa);
    Broj1 = bus_.Inp(LPTadresa);
    if (paddleKeyer_) {
        runPaddleKeyer();
        return;
    }
    if (Pauza == 1)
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

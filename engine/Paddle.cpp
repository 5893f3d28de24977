// The paddle poller (Timer2).
#include <algorithm>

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
    // Weighting lengthens the element; the poller times no gap to take it from.
    const int weight = weightMs(UnitDelay, Tastovanje.weight);
    if (Broj == kStatusDash)
        element(std::max(0, 3 * UnitDelay + weight));
    if (Broj == kStatusDot)
        element(std::max(0, UnitDelay + weight));
}

}  // namespace vadazu

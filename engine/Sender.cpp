// The sender (Timer1) and the pattern player.
#include "engine/Keyer.h"
#include "engine/Morse.h"

namespace vadazu {

void Keyer::showSendBuffer() {
    show(Control::Text3,
         Text1Pri.size() <= kText3ShownChars ? Text1Pri : Text1Pri.substr(0, kText3ShownChars));
}

void Keyer::Timer1_Timer() {
    if (Pauza == 1)
        return;
    if (Prekini != 0) {
        show(Control::Text3, U" ");
        Text1Pri.clear();
        Prekini = 0;
        out(0);
        TxOff();
        Pre = 0;
        return;
    }
    if (blank(Text1Pri) && Pre == 1) {
        Pre = 0;
        out(0);
        TxOff();
        Text1Pri = U" ";
    }
    if (!blank(Text1Pri) && Pre == 0) {
        Pre = 1;
        out(2);
        TxOn();
    }
    if (MorzeKod.size() > 74)
        MorzeKod.clear();
    if (Pre != 1)
        return;

    char2 = Text1Pri.substr(0, 1);
    Text1Pri.erase(0, 1);
    showSendBuffer();
    Text lowered = char2;
    CharPattern = CharToMorse(lowered);
    std::string pattern = CharPattern;
    GenerisiTon(pattern);
    MorzeKod += char2;
    loop_.sleepMs(3 * std::int64_t{UnitDelay});
    show(Control::Text2, MorzeKod);
}

void Keyer::GenerisiTon(std::string& pattern) {
    if (pattern.empty())
        pattern = " ";
    while (Pauza == 0 && !pattern.empty()) {
        const char element = pattern.front();
        pattern.erase(0, 1);
        loop_.processEvents();
        loop_.sleepMs(UnitDelay);
        loop_.processEvents();
        switch (element) {
            case ' ':
            case '/':
                loop_.sleepMs(3 * std::int64_t{UnitDelay});
                loop_.processEvents();
                break;
            case '.':
                keyElement(UnitDelay);
                break;
            case '-':
                keyElement(3 * UnitDelay);
                break;
            default:
                break;
        }
    }
    loop_.processEvents();
}

// Key writes work on a fresh read-back of the data register: key-down closes bit 0 and key-up
// opens it, whatever was sampled last, and every other bit stays as read.
void Keyer::keyDownWrite() {
    out((bus_.Inp(LPTadresa) & 0xFF) | 1);
}
void Keyer::keyUpWrite() {
    out(bus_.Inp(LPTadresa) & 0xFE);
}

void Keyer::keyElement(std::int32_t durationMs) {
    keyDownWrite();
    tone_.Beep(static_cast<float>(ActiveToneFrequency), durationMs);
    waitForTone();
    keyUpWrite();
}

void Keyer::waitForTone() {
    while (!tone_.Wait()) {
        // Actions and ticks run only while the edge is further away than they may take; closer
        // to it they wait until it has been written.
        if (tone_.endUs() - loop_.nowUs() <= kActionBudgetUs) {
            loop_.sleepUntilUs(tone_.endUs());
            continue;
        }
        loop_.processEvents();
        loop_.waitForEventsUntilUs(tone_.endUs() - kActionBudgetUs);
    }
}

}  // namespace vadazu

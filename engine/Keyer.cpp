#include "engine/Keyer.h"

#include <exception>

namespace vadazu {

Keyer::Keyer(Clock& clock, Inbox& inbox, PortBus& bus, Tone& tone, View& view)
    : clock_(clock), inbox_(inbox), bus_(bus), tone_(tone), view_(view), loop_(clock, inbox) {
    loop_.setTick(TimerId::Timer1, [this] { Timer1_Timer(); });
    loop_.setTick(TimerId::Timer2, [this] { Timer2_Timer(); });
    SpinButton1.onChange = [this] { SpinButton1_Change(); };
    SpinButton2.onChange = [this] { SpinButton2_Change(); };
}

void Keyer::startUp() {
    if (settings_)
        settings_->LoadSettings(*this, LoadForm::StartUp);
    LPTadresa = kBaseAddresses[0];
    SPTadresa = LPTadresa + 1;
    view_.setChecked(Control::Option1, true);
    out(192);
    Predaja = 0;
    Prekini = 0;
    Pre = 0;
    show(Control::Text2, U" ");
    show(Control::Text3, U" ");
    MorzeKod.clear();
    Text1Pri.clear();
    // Undoes what the speed change handling set during the load.
    Ubaci = 0;
    Promena = 0;
    Zvuk = 1;
    view_.setBackColour(Control::Command10, kYellow);
}

void Keyer::shutDown() {
    out(0);
    tone_.stop();
    bus_.closeAll();
}

void Keyer::runKeyingLoop() {
    for (;;) {
        try {
            loop_.run();
            break;
        } catch (const KeyingStopped&) {
            break;
        } catch (const std::exception& e) {
            releaseAfterFault(std::string("Internal error while keying: ") + e.what() + ".");
        } catch (...) {
            releaseAfterFault("Internal error while keying.");
        }
    }
    shutDown();
}

void Keyer::releaseAfterFault(const std::string& why) {
    tone_.stop();
    out(0);
    TxOff();
    Pre = 0;
    view_.notify(why + " The key and PTT lines have been opened.");
}

// --- port writes and the key line's bookkeeping

void Keyer::out(int value) {
    bus_.Out(LPTadresa, static_cast<std::int16_t>(value));
    noteDataWrite(value);
}

void Keyer::noteDataWrite(int value) {
    if (value & 1) {
        if (keyDownSinceUs_ < 0)
            keyDownSinceUs_ = clock_.nowUs();
    } else {
        keyDownSinceUs_ = -1;
    }
}

void Keyer::checkKeyDownTime() {
    if (keyDownSinceUs_ >= 0 && clock_.nowUs() - keyDownSinceUs_ > kKeyDownLimitUs) {
        tone_.stop();
        out(0);
        TxOff();
        view_.notify(
            "The key line was closed for more than 2 s: it has been opened and the transmitter "
            "switched off.");
    }
}

// --- transmitter control

void Keyer::TxOn() {
    Predaja = 1;
    view_.setBackColour(Control::Command1, kYellow);
    out(2);
}

void Keyer::TxOff() {
    Predaja = 0;
    view_.setBackColour(Control::Command1, kMenuColour);
    out(0);
}

void Keyer::Command1_Click() {
    if (Predaja == 0) {
        TxOn();
    } else if (Predaja == 1) {
        TxOff();
    }
}

void Keyer::Option_Click(int index) {
    if (index >= 0 && index < static_cast<int>(kBaseAddresses.size())) {
        LPTadresa = kBaseAddresses[static_cast<std::size_t>(index)];
        // The new port's line state is what it was; the bookkeeping follows the new port.
        keyDownSinceUs_ = (bus_.Inp(LPTadresa) & 1) ? clock_.nowUs() : -1;
    }
    SPTadresa = LPTadresa + 1;
}

}  // namespace vadazu

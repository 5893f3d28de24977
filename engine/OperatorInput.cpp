// Typed text, the message keys, and the speed, tone and mode controls.
#include <cmath>

#include "engine/Keyer.h"

namespace vadazu {

namespace {
constexpr std::array<Control, 6> kMessageButtons{Control::Command3, Control::Command5,
                                                 Control::Command6, Control::Command7,
                                                 Control::Command8, Control::Command9};
constexpr char32_t kBackspace = 8;
}  // namespace

void Keyer::Form_KeyPress(char32_t code) {
    if (code == kBackspace) {
        // Takes back the last character still waiting; the " " left after a transmission stays.
        if (!blank(Text1Pri) || (Text1Pri.size() == 1 && Text1Pri != U" ")) {
            Text1Pri.pop_back();
            showSendBuffer();
        }
        return;
    }
    // Control characters are never sent (Esc acts at key-down).
    if (isControl(code))
        return;
    // The swallow flag keeps its turn, but no typed character is ever dropped.
    if (Ubaci == 1)
        Ubaci = 0;
    char_ = Text(1, code);
    Text1Pri += char_;
    showSendBuffer();
    if (Promena == 1)
        Ubaci = 1;
}

void Keyer::Form_KeyDown(int keyCode) {
    if (keyCode >= kKeyF1 && keyCode <= kKeyF6)
        MessageButton_Click(keyCode - kKeyF1);
    if (keyCode == kKeyEsc)
        Prekini = 1;
}

void Keyer::MessageButton_Click(int index) {
    if (index < 0 || index >= 6)
        return;
    Text1Pri += MessageF[static_cast<std::size_t>(index)];
    showSendBuffer();
}

void Keyer::MessageButton_MouseMove(int index) {
    if (index < 0 || index >= 6)
        return;
    const auto i = static_cast<std::size_t>(index);
    view_.setToolTip(kMessageButtons[i], MessageF[i]);
}

void Keyer::Paste(const Text& text) {
    PastePrepared(pastable(text));
}

void Keyer::PastePrepared(Text text) {
    if (Text1Pri.empty()) {
        Text1Pri = std::move(text);
    } else {
        Text1Pri += text;
    }
    showSendBuffer();
}

void Keyer::SpinButton1_Change() {
    show(Control::Text1_0, fromAscii(std::to_string(SpinButton1.Value())));
    Speed = SpinButton1.Value();
    UnitDelay = unitMsOfSpeed(Speed);
    Ubaci = 1;
    Promena = 1;
    showSpeedToolTip();
}

void Keyer::SpinButton2_Change() {
    show(Control::Text1_1, fromAscii(std::to_string(SpinButton2.Value())));
    ToneFrequency = SpinButton2.Value();
}

void Keyer::Command10_Click() {
    if (Zvuk == 0) {
        Zvuk = 1;
        ActiveToneFrequency = ToneFrequency;
        view_.setBackColour(Control::Command10, kYellow);
    } else if (Zvuk == 1) {
        Zvuk = 0;
        ActiveToneFrequency = kSoundOffHz;
        view_.setBackColour(Control::Command10, kMenuColour);
    }
}

void Keyer::Command2_Click() {
    if (Pauza == 0) {
        Pauza = 1;
        view_.setBackColour(Control::Command2, kYellow);
    } else if (Pauza == 1) {
        Pauza = 0;
        view_.setBackColour(Control::Command2, kMenuColour);
    }
}

void Keyer::SettingsWindowClosed() {
    if (settings_)
        settings_->LoadSettings(*this, LoadForm::AfterSettingsWindow);
}

}  // namespace vadazu

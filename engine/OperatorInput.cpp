// Typed text, the message keys, and the speed, tone and mode controls.
#include <algorithm>
#include <cmath>

#include "engine/Keyer.h"
#include "engine/StreamCodes.h"

namespace vadazu {

namespace {
constexpr char32_t kBackspace = 8;
}  // namespace

void Keyer::Form_KeyPress(char32_t code) {
    if (repeating())
        stopRepeat();
    if (code == kBackspace) {
        // Takes back the last character still waiting, past the actions a message leaves at its
        // end (they show nothing); the " " left after a transmission stays.
        std::size_t last = Text1Pri.size();
        while (last > 0 && stream::isAction(Text1Pri[last - 1]))
            --last;
        if (last == 0 || (last == 1 && Text1Pri.front() == U' '))
            return;
        // A prosign's ">" taken back leaves it open again, as typed.
        if (Text1Pri[last - 1] == stream::kSignClose) {
            const std::size_t open = Text1Pri.rfind(stream::kSignOpen, last - 1);
            if (open != Text::npos)
                Text1Pri[open] = U'<';
        }
        Text1Pri.erase(last - 1, 1);
        showSendBuffer();
        return;
    }
    // Control characters are never sent (Esc acts at key-down).
    if (isControl(code))
        return;
    // The swallow flag keeps its turn, but no typed character is ever dropped.
    if (Ubaci == 1)
        Ubaci = 0;
    char_ = Text(1, code);
    // A ">" after a typed "<" and one to seven letters closes a prosign.
    const std::size_t open = Text1Pri.rfind(U'<');
    if (code == U'>' && open != Text::npos && Text1Pri.size() - open - 1 >= 1 &&
        Text1Pri.size() - open - 1 <= stream::kMaxSignLetters &&
        std::all_of(Text1Pri.begin() + static_cast<std::ptrdiff_t>(open) + 1, Text1Pri.end(),
                    stream::isLetter)) {
        Text1Pri[open] = stream::kSignOpen;
        Text1Pri += stream::kSignClose;
        showSendBuffer();
    } else {
        appendToBuffer(char_, true);
    }
    if (Promena == 1)
        Ubaci = 1;
}

void Keyer::Form_KeyDown(int keyCode) {
    if (keyCode >= kKeyF1 && keyCode <= kKeyF6)
        MessageButton_Click(keyCode - kKeyF1);
    if (keyCode == kKeyEsc) {
        Prekini = 1;
        pttHeld_ = false;
        stopRepeat();
    }
    if (keyCode == kKeyPageUp || keyCode == kKeyPageDown)
        stepSpeedBox(keyCode == kKeyPageUp ? 1 : -1);
    // Tune: a carrier after what is waiting; a second F12 ends it.
    if (keyCode == kKeyF12) {
        if (tuning()) {
            tuneStop_ = true;
        } else {
            if (Pre == 0 && Text1Pri == U" ")
                Text1Pri.clear();
            Text1Pri += stream::kTune + static_cast<char32_t>(stream::kMaxTuneSeconds);
            showSendBuffer();
        }
    }
}

void Keyer::MessageButton_Click(int index) {
    if (index < 0 || index >= 6)
        return;
    stopRepeat();
    appendToBuffer(expandMessage(index), false);
}

void Keyer::MessageButton_MouseMove(int index) {
    if (index < 0 || index >= 6)
        return;
    const auto i = static_cast<std::size_t>(index);
    view_.setToolTip(kMessageButtons[i], messageToolTip(index));
}

void Keyer::Paste(const Text& text) {
    PastePrepared(pastable(text));
}

void Keyer::PastePrepared(Text text) {
    appendToBuffer(std::move(text), false);
}

namespace {
bool isBlank(char32_t c) {
    return c == U' ' || c == stream::kHalfSpace;
}
}  // namespace

// Whether what goes on the air last before the buffer's end is a blank, or nothing does: the
// buffer's last character that is keyed, else the rest of the character on the air, else, while
// a transmission is on, the character last taken.
bool Keyer::blankBeforeEnd() const {
    for (std::size_t i = Text1Pri.size(); i > 0; --i) {
        const char32_t c = Text1Pri[i - 1];
        if (!stream::isAction(c) || c == stream::kHalfSpace)
            return isBlank(c);
    }
    if (!airRest_.empty())
        return isBlank(airRest_.back());
    return Pre != 1 || char2.empty() || isBlank(char2.back());
}

// The blank an ended transmission left goes first: the next one starts after its lead, with no
// word space of dead air. A message, a paste or --send, and typing after one of them, is kept a
// word space apart from the text before it unless either side has a blank there, as loggers
// do; typed characters among themselves are as the operator spaces them.
void Keyer::appendToBuffer(Text text, bool typed) {
    if (blankLeft_ && Pre == 0 && Text1Pri == U" ")
        Text1Pri.clear();
    blankLeft_ = false;
    const auto first = std::find_if(text.begin(), text.end(), [](char32_t c) {
        return !stream::isAction(c) || c == stream::kHalfSpace;
    });
    if (first != text.end() && !isBlank(*first) && !(typed && lastTyped_) && !blankBeforeEnd())
        Text1Pri += U' ';
    if (first != text.end())
        lastTyped_ = typed;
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

// The unit of the next whole dot speed up or down, at least one speed step away; the speed box
// and the arrows take it as if stepped there.
void Keyer::stepSpeedBox(int wpm) {
    const int unit = unitMsOfSpeed(SpinButton1.Value());
    const long wanted = std::lround(unit > 0 ? 1200.0 / unit : 1200.0) + wpm;
    int next = wanted > 0 ? static_cast<int>(std::lround(1200.0 / static_cast<double>(wanted)))
                          : unitMsOfSpeed(SpinButton1.Min);
    if (wpm > 0)
        next = std::min(next, unit - 1);
    else
        next = std::max(next, unit + 1);
    SpinButton1.setValue(speedOfUnitMs(next));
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

void Keyer::SettingsWindowClosed(const std::optional<SavedSettings>& saved) {
    if (saved) {
        if (saved->frequencyHz)
            ToneFrequency = *saved->frequencyHz;
        MessageF = saved->messages;
        Callsign = saved->callsign;
        OperatorName = saved->operatorName;
        Qth = saved->qth;
    }
    if (settings_)
        applyLoadedSettings(settings_->LoadSettings(), LoadForm::AfterSettingsWindow);
}

void Keyer::applyLoadedSettings(const LoadedSettings& s, LoadForm form) {
    // The boxes show the numbers in use, which is what the file holds when it is sound.
    show(Control::Text1_0, fromAscii(std::to_string(s.speed)));
    SpinButton1.setValue(s.speed);
    Speed = s.speed;
    UnitDelay = unitMsOfSpeed(s.speed);

    show(Control::Text1_1, fromAscii(std::to_string(s.frequencyHz)));
    SpinButton2.setValue(s.frequencyHz);
    ToneFrequency = s.frequencyHz;
    if (form == LoadForm::StartUp)
        ActiveToneFrequency = ToneFrequency;

    MessageF = s.messages;
    Callsign = s.callsign;
    OperatorName = s.operatorName;

    setKeying(s.keying);

    QthShown = s.qth;
    SerijskiBroj = s.serialNumber;
    showSerialNumber();

    show(Control::Text8, s.qth);
    show(Control::Text5, Callsign);
    show(Control::Text7, OperatorName);

    if (!s.message.empty())
        view_.notify(s.message);
}

// --- a logger's requests

void Keyer::setLoggerTone(int hz) {
    if (hz == 0) {
        ActiveToneFrequency = kSoundOffHz;
        return;
    }
    // The box shows the nearest it holds; the logger's tone sounds as asked.
    SpinButton2.setValue(hz);
    if (Zvuk == 1)
        ActiveToneFrequency = hz;
}

void Keyer::setLoggerUnit(int unitMs) {
    SpinButton1.setValue(SpinButton1.Min);
    UnitDelay = unitMs;
    showSpeedToolTip();
}

void Keyer::queueText(const Text& text) {
    if (text.empty())
        return;
    if (Pre == 0 && Text1Pri == U" ")
        Text1Pri.clear();
    blankLeft_ = false;
    lastTyped_ = false;
    Text1Pri += pastable(text);
    showSendBuffer();
}

void Keyer::queueLoggerRequest(char32_t code) {
    const int kind = stream::loggerKind(code);
    if (kind == stream::loggerKind(stream::kLoggerTune)) {
        for (std::size_t i = Text1Pri.size(); i-- > 0;) {
            if (stream::loggerKind(Text1Pri[i]) == kind)
                Text1Pri.erase(i, 1);
        }
    } else {
        for (std::size_t i = Text1Pri.size(); i-- > 0 && stream::loggerKind(Text1Pri[i]) != 0;) {
            if (stream::loggerKind(Text1Pri[i]) == kind) {
                Text1Pri[i] = code;
                return;
            }
        }
    }
    queueText(Text(1, code));
}

void Keyer::dropQueuedText() {
    stopRepeat();
    Text1Pri.clear();
    show(Control::Text3, U" ");
    if (tuning())
        Prekini = 1;
    else if (Pre == 0 && Predaja == 1)
        TxOff();
}

void Keyer::abortElement() {
    pttHeld_ = false;
    if (Pre == 1 && !tuning())
        cutElement_ = true;
    dropQueuedText();
}

void Keyer::stopTune() {
    if (tuning())
        tuneStop_ = true;
}

void Keyer::holdPtt(bool held) {
    pttHeld_ = held;
    if (held && Predaja == 0)
        TxOn();
    else if (!held && Pre == 0 && Predaja == 1 && !tuning())
        TxOff();
}

}  // namespace vadazu

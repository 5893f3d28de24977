#include "engine/Keyer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/StreamCodes.h"
#include "engine/Translate.h"

namespace vadazu {

Keyer::Keyer(Clock& clock, Inbox& inbox, PortBus& bus, Tone& tone, View& view)
    : clock_(clock),
      inbox_(inbox),
      bus_(bus),
      tone_(tone),
      view_(view),
      loop_(clock, inbox),
      lines_(*this, clock, bus, tone, view),
      sender_(*this, clock, loop_, tone, view, lines_, messages_),
      messages_(*this, clock, view, sender_),
      poller_(*this, clock, loop_, bus, tone, view, lines_, sender_) {
    loop_.setTick(TimerId::Timer1, [this] {
        Timer1_Timer();
        checkState();
    });
    loop_.setTick(TimerId::Timer2, [this] {
        Timer2_Timer();
        checkState();
    });
    loop_.setRest(TimerId::Timer1, [this] { return sender_.restUntil(); });
    loop_.setRest(TimerId::Timer2, [this] { return poller_.restUntil(); });
    // A key-down that neither the sender nor a tune writes is the paddle's: it takes over from a
    // repeating message.
    lines_.setForeignKeyDown([this] {
        if (messages_.repeating())
            messages_.stopRepeat();
    });
    // A contact change is an event like a typed key: it wakes the loop, and the paddle tick
    // due next reads it.
    bus_.setContactWake([&inbox] { inbox.wake(); });
    SpinButton1.onChange = [this] { SpinButton1_Change(); };
    SpinButton2.onChange = [this] { SpinButton2_Change(); };
}

void Keyer::startUp() {
    if (settings_)
        applyLoadedSettings(settings_->LoadSettings(), LoadForm::StartUp);
    LPTadresa = kBaseAddresses[0];
    SPTadresa = LPTadresa + 1;
    view_.setChecked(Control::Option1, true);
    lines_.out(192);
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
    showStatusLine();
}

void Keyer::shutDown() {
    lines_.out(0);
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
            releaseAfterFault(
                fill(translate("vadazu", "Internal error while keying: %1."), {e.what()}));
        } catch (...) {
            releaseAfterFault(translate("vadazu", "Internal error while keying."));
        }
    }
    shutDown();
}

void Keyer::releaseAfterFault(const std::string& why) {
    tone_.stop();
    lines_.out(0);
    TxOff();
    Pre = 0;
    view_.notify(why + " " + translate("vadazu", "The key and PTT lines have been opened."));
}

// --- the key lines

void Keyer::TxOn() {
    lines_.txOn();
}

void Keyer::TxOff() {
    lines_.txOff();
}

void Keyer::Command1_Click() {
    sender_.setPttHeld(false);
    if (Predaja == 0) {
        TxOn();
    } else if (Predaja == 1) {
        TxOff();
    }
}

void Keyer::Option_Click(int index) {
    const bool known = index >= 0 && index < static_cast<int>(kBaseAddresses.size());
    lines_.selectPort(known ? kBaseAddresses[static_cast<std::size_t>(index)] : LPTadresa);
    showStatusLine();
}

void Keyer::selectNoPort() {
    lines_.selectNoPort();
    for (const Control option : {Control::Option1, Control::Option2, Control::Option3})
        view_.setChecked(option, false);
}

bool Keyer::noPortSelected() const {
    return lines_.noPortSelected();
}

bool Keyer::keyLineClosed() const {
    return lines_.keyLineClosed();
}

std::string Keyer::inconsistency() const {
    return lines_.inconsistency(sender_.tuning(), poller_.markOn());
}

bool Keyer::stateChecked() {
#ifdef VADAZU_CHECKS
    return true;
#else
    return false;
#endif
}

void Keyer::checkState() {
    if (!stateChecked())
        return;
    lines_.reportOnce(inconsistency());
}

// --- the sender and the paddle poller

void Keyer::Timer1_Timer() {
    sender_.tick();
}

void Keyer::Timer2_Timer() {
    poller_.tick();
}

void Keyer::GenerisiTon(std::string& pattern) {
    sender_.play(pattern);
}

void Keyer::KeyDownFor(std::int32_t durationMs) {
    sender_.keyDownFor(durationMs);
}

// --- messages

Text Keyer::expandMessage(int index) {
    return messages_.expand(index);
}

void Keyer::stopRepeat() {
    messages_.stopRepeat();
}

void Keyer::showSerialNumber() {
    messages_.showSerialNumber();
}

void Keyer::SerialNumberTaken(int number) {
    SerijskiBroj = laterSerialNumber(SerijskiBroj, number);
    showSerialNumber();
}

// --- the keying settings and the status line

void Keyer::setKeying(const KeyingSettings& settings) {
    // A keyer exists for every mode but the single poller.
    const bool newMode = settings.mode != Tastovanje.mode;
    Tastovanje = settings;
    if (newMode)
        poller_.changeMode(settings.mode);
    showSpeedToolTip();
}

void Keyer::showSpeedToolTip() {
    // The speed of the dot (1200 / unit), and the PARIS speed the gaps in force give where it
    // differs: with the 4 U and 11 U gaps a word takes longer than the dot speed says.
    const int dotWpm = UnitDelay > 0 ? static_cast<int>(std::lround(1200.0 / UnitDelay)) : 0;
    const int paris = parisWpm(UnitDelay, Tastovanje.spacing);
    std::string tip = "\u2014 WPM";
    if (dotWpm > 0 && paris != dotWpm) {
        tip = fill(translate("vadazu", "%1 WPM (PARIS %2 WPM)"),
                   {std::to_string(dotWpm), std::to_string(paris)});
    } else if (dotWpm > 0) {
        tip = std::to_string(dotWpm) + " WPM";
    }
    view_.setToolTip(Control::Text1_0, fromBytes(tip));
    showStatusLine(tip);
}

void Keyer::showStatusLine() {
    showSpeedToolTip();
}

void Keyer::showStatusLine(const std::string& speed) {
    int port = 0;
    while (port < 2 && kBaseAddresses[static_cast<std::size_t>(port)] != LPTadresa)
        ++port;
    std::string mode(paddleModeName(Tastovanje.mode));
    if (const PaddleSource* source = poller_.source())
        mode = fill(translate("vadazu", "%1 on %2"), {mode, source->name()});
    const std::string where = bus_.simulated(port)
                                  ? fill(translate("vadazu", "paddle %1, LPT%2 simulated"),
                                         {mode, std::to_string(port + 1)})
                                  : fill(translate("vadazu", "paddle %1, LPT%2 on %3"),
                                         {mode, std::to_string(port + 1), bus_.deviceName(port)});
    view_.setText(Control::Label7, fromBytes(speed + "\n" + where));
}

// --- operator input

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
        sender_.showSendBuffer();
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
        sender_.showSendBuffer();
    } else {
        sender_.append(char_, true);
    }
    if (Promena == 1)
        Ubaci = 1;
}

void Keyer::Form_KeyDown(int keyCode) {
    if (keyCode >= kKeyF1 && keyCode <= kKeyF6)
        MessageButton_Click(keyCode - kKeyF1);
    if (keyCode == kKeyEsc) {
        Prekini = 1;
        sender_.setPttHeld(false);
        stopRepeat();
    }
    if (keyCode == kKeyPageUp || keyCode == kKeyPageDown)
        stepSpeedBox(keyCode == kKeyPageUp ? 1 : -1);
    // Tune: a carrier after what is waiting; a second F12 ends it.
    if (keyCode == kKeyF12) {
        if (tuning()) {
            sender_.stopTune();
        } else {
            if (Pre == 0 && Text1Pri == U" ")
                Text1Pri.clear();
            Text1Pri += stream::kTune + static_cast<char32_t>(stream::kMaxTuneSeconds);
            sender_.showSendBuffer();
        }
    }
}

void Keyer::MessageButton_Click(int index) {
    if (index < 0 || index >= 6)
        return;
    stopRepeat();
    sender_.append(expandMessage(index), false);
}

void Keyer::MessageButton_MouseMove(int index) {
    if (index < 0 || index >= 6)
        return;
    const auto i = static_cast<std::size_t>(index);
    view_.setToolTip(kMessageButtons[i], messages_.toolTip(index));
}

void Keyer::Paste(const Text& text) {
    PastePrepared(pastable(text));
}

void Keyer::PastePrepared(Text text) {
    sender_.append(std::move(text), false);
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
    sender_.queueText(text);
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
    sender_.setPttHeld(false);
    if (Pre == 1 && !tuning())
        sender_.cutElement();
    dropQueuedText();
}

void Keyer::stopTune() {
    sender_.stopTune();
}

void Keyer::holdPtt(bool held) {
    sender_.setPttHeld(held);
    if (held && Predaja == 0)
        TxOn();
    else if (!held && Pre == 0 && Predaja == 1 && !tuning())
        TxOff();
}

}  // namespace vadazu

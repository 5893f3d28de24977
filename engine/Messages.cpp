/*
 * Turns a stored message into text for the send buffer and carries out the actions its macros ask
 * for. Expansion leaves those actions in the text as codes; runStreamCode acts on each when it is
 * handed back, and a code it doesn't know goes to the handler. Two small groups of fields live on
 * between calls: the repeating message with its due time, and the unit a speed macro replaced.
 * repeatTick works on both once nothing is left to send, and restUntil tells how long ticks may
 * rest meanwhile.
 */
#include "engine/Messages.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/Keyer.h"
#include "engine/Morse.h"
#include "engine/Sender.h"
#include "engine/StreamCodes.h"
#include "engine/Translate.h"

namespace vadazu {

namespace {

// Changes a to z only. It is applied to macro names, so {mycall} matches, while the message text
// keeps its case.
Text upper(Text t) {
    for (char32_t& c : t) {
        if (c >= U'a' && c <= U'z')
            c -= U'a' - U'A';
    }
    return t;
}

// 1 to `max` digits making a number from 1 to `max`, nothing else.
std::optional<int> count(const Text& t, int max) {
    // The length limit keeps n at 999 or less before any range check: "007" gives 7, while "0" and
    // "0007" give nothing.
    if (t.empty() || t.size() > 3)
        return std::nullopt;
    int n = 0;
    for (char32_t c : t) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        n = n * 10 + static_cast<int>(c - U'0');
    }
    return n >= 1 && n <= max ? std::optional<int>(n) : std::nullopt;
}

// Three digits at least, with leading zeros; cut: 0 as T and 9 as N, as contest exchanges go.
Text serialText(int number, bool cut) {
    // 7 becomes "007", or "TT7" when cut; 1900 is not padded and cuts to "1NTT".
    std::string digits = std::to_string(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    Text out = fromAscii(digits);
    if (cut) {
        for (char32_t& c : out)
            c = c == U'0' ? U'T' : c == U'9' ? U'N' : c;
    }
    return out;
}

// Speed steps go into the text at the place they are written. Counting up, restoring the speed and
// repeating are only noted here, so that expand can put them after the text.
struct Expansion {
    Text text;
    bool countUp = false;
    bool speedStep = false;
    int repeatSeconds = 0;
    std::vector<Text> unknown;  // {...} that are no macro, as written
};

// Holds references, so it must not outlive the strings it is built from; it is made for a single
// expandMacros call.
struct Station {
    const Text& callsign;
    const Text& name;
    const Text& qth;
    int serial;
};

Expansion expandMacros(const Text& message, const Station& station) {
    Expansion e;
    std::size_t i = 0;
    while (i < message.size()) {
        // A "{" with no "}" after it is copied like any other character. The first "}" closes the
        // macro, so "{A {NR}" is one unknown name and its inner {NR} is not expanded.
        const std::size_t close = message[i] == U'{' ? message.find(U'}', i + 1) : Text::npos;
        if (close == Text::npos) {
            e.text.push_back(message[i++]);
            continue;
        }
        const Text written = message.substr(i, close + 1 - i);
        const Text name = upper(message.substr(i + 1, close - i - 1));
        i = close + 1;
        if (name == U"MYCALL") {
            e.text += station.callsign;
        } else if (name == U"NAME") {
            e.text += station.name;
        } else if (name == U"QTH") {
            e.text += station.qth;
        } else if (name == U"NR" || name == U"CUTNR" || name == U"NR+" || name == U"CUTNR+") {
            e.text += serialText(station.serial, name.starts_with(U"CUT"));
            // The serial stays the same throughout one expansion, and "{NR+} {NR+}" still counts
            // up once.
            e.countUp = e.countUp || name.ends_with(U"+");
        } else if (const auto step = name.starts_with(U"WPM+") || name.starts_with(U"WPM-")
                                         ? count(name.substr(4), stream::kMaxSpeedStep)
                                         : std::nullopt) {
            const int wpm = name[3] == U'+' ? *step : -*step;
            // A step may be negative but a code may not, so the bias is added here and taken off
            // in runStreamCode.
            e.text.push_back(stream::kSpeedBy +
                             static_cast<char32_t>(stream::kSpeedStepBias + wpm));
            e.speedStep = true;
        } else if (const auto seconds =
                       name.starts_with(U"REPEAT ")
                           ? count(name.substr(name.find_first_not_of(U' ', 7) == Text::npos
                                                   ? name.size()
                                                   : name.find_first_not_of(U' ', 7)),
                                   stream::kMaxRepeatSeconds)
                           : std::nullopt) {
            // Extra blanks before the number are skipped, and the last of several repeats wins.
            // Blanks alone give count an empty text, so the macro ends up as unknown.
            e.repeatSeconds = *seconds;
        } else {
            // Known names with a number out of range, such as {WPM+0}, land here too.
            e.text += written;
            if (std::find(e.unknown.begin(), e.unknown.end(), written) == e.unknown.end())
                e.unknown.push_back(written);
        }
    }
    return e;
}

}  // namespace

Messages::Messages(KeyerVariables& v, Clock& clock, View& view, Sender& sender)
    : v_(v), clock_(clock), view_(view), sender_(sender) {}

// More than a lookup: a repeat macro makes this the repeating message and colours its button. Stop
// any earlier repeat first, since its button is not reset here. toolTip uses expandMacros directly
// to avoid these effects.
Text Messages::expand(int index) {
    if (index < 0 || index >= 6)
        return {};
    const Expansion e = expandMacros(v_.MessageF[static_cast<std::size_t>(index)],
                                     {v_.Callsign, v_.OperatorName, v_.QthShown, v_.SerijskiBroj});
    Text out = markSigns(e.text);
    // What the macros do once the message has gone; an abort drops them with it.
    if (e.speedStep)
        out.push_back(stream::kSpeedRestore);
    if (e.countUp)
        out.push_back(stream::kCountUp);
    if (e.repeatSeconds > 0) {
        // The code carries the pause itself, 30 seconds as kRepeat + 30. The repeat stays unarmed
        // until that code is reached.
        out.push_back(stream::kRepeat + static_cast<char32_t>(e.repeatSeconds));
        repeatIndex_ = index;
        repeatArmed_ = false;
        repeatDueUs_ = -1;
        view_.setBackColour(kMessageButtons[static_cast<std::size_t>(index)], kYellow);
    }
    return out;
}

Text Messages::toolTip(int index) const {
    // The index is used unchecked here and must be 0 to 5.
    const auto i = static_cast<std::size_t>(index);
    Text tip = v_.MessageF[i];
    const Expansion e =
        expandMacros(v_.MessageF[i], {v_.Callsign, v_.OperatorName, v_.QthShown, v_.SerijskiBroj});
    if (!e.unknown.empty()) {
        Text names;
        for (const Text& u : e.unknown)
            names += (names.empty() ? U"" : U" ") + u;
        tip += U"\n" + fromBytes(fill(translate("vadazu", "Not a macro, sent as written: %1"),
                                      {toUtf8(names)}));
    }
    if (repeatIndex_ == index)
        tip += U"\n" + fromBytes(translate("vadazu",
                                           "Repeating: Esc, typing, a message key or the "
                                           "paddle stops it"));
    return tip;
}

void Messages::stopRepeat() {
    if (repeatIndex_ >= 0)
        view_.setBackColour(kMessageButtons[static_cast<std::size_t>(repeatIndex_)], kButtonFace);
    repeatIndex_ = -1;
    repeatArmed_ = false;
    repeatDueUs_ = -1;
}

void Messages::showSerialNumber() {
    view_.setText(Control::Text9, serialText(v_.SerijskiBroj, false));
}

void Messages::runStreamCode(char32_t code) {
    if (code == stream::kCountUp) {
        // Five digits: past the top the count starts again at 1 rather than send the top twice.
        v_.SerijskiBroj = nextSerialNumber(v_.SerijskiBroj);
        if (v_.SerijskiBroj == 1)
            view_.notify(
                fill(translate("vadazu", "The serial number passed %1: it starts again at 1."),
                     {std::to_string(kMaxSerialNumber)}));
        showSerialNumber();
        if (settings_)
            settings_->SaveSerialNumber(v_.SerijskiBroj);
    } else if (code == stream::kSpeedRestore) {
        restoreSpeed();
    } else if (code >= stream::kSpeedBy + stream::kSpeedStepBias - stream::kMaxSpeedStep &&
               code <= stream::kSpeedBy + stream::kSpeedStepBias + stream::kMaxSpeedStep) {
        stepSpeed(static_cast<int>(code - stream::kSpeedBy) - stream::kSpeedStepBias);
    } else if (code > stream::kRepeat && code <= stream::kRepeat + stream::kMaxRepeatSeconds) {
        // A repeat stopped since the message was put in leaves its code without effect.
        if (repeatIndex_ >= 0) {
            repeatSeconds_ = static_cast<int>(code - stream::kRepeat);
            repeatArmed_ = true;
            // No due time yet: the pause begins when repeatTick first finds nothing left to send.
            repeatDueUs_ = -1;
        }
    } else if (code > stream::kTune && code <= stream::kTune + stream::kMaxTuneSeconds) {
        sender_.keyDownFor(static_cast<std::int32_t>(code - stream::kTune) * 1000);
    } else if (onStreamCode_) {
        onStreamCode_(code);
    }
}

// The unit of the dot speed `wpm` faster (or slower), within the speed box's limits. The
// speed box keeps the operator's speed: the message's own lasts until its end.
void Messages::stepSpeed(int wpm) {
    if (v_.UnitDelay <= 0)
        return;
    // A second step in the same message keeps the unit saved by the first. A unit that differs
    // from macroUnit_ was set since then and becomes the one to return to.
    if (unitBeforeMacro_ < 0 || v_.UnitDelay != macroUnit_)
        unitBeforeMacro_ = v_.UnitDelay;
    // A 60 ms unit is 20 WPM; a step of +5 wants 25 and gives 48 ms.
    const double now = 1200.0 / v_.UnitDelay;
    // The floor of 1 keeps the division below positive when a step down exceeds the present speed.
    const double wanted = std::max(1.0, now + wpm);
    // The faster speed has the shorter unit, so Max supplies the lower bound.
    const int unit =
        std::clamp(static_cast<int>(std::lround(1200.0 / wanted)),
                   unitMsOfSpeed(v_.SpinButton1.Max), unitMsOfSpeed(v_.SpinButton1.Min));
    v_.UnitDelay = unit;
    macroUnit_ = unit;
}

// Back to the operator's speed, unless the operator has set another one meanwhile.
void Messages::restoreSpeed() {
    // With 60 stepped to 48, 48 goes back to 60, but a 55 set in between stays.
    if (unitBeforeMacro_ >= 0 && v_.UnitDelay == macroUnit_)
        v_.UnitDelay = unitBeforeMacro_;
    unitBeforeMacro_ = -1;
    macroUnit_ = -1;
}

std::int64_t Messages::restUntil() const {
    // A speed a message changed is given back, and a repeat comes due, on a tick of its own.
    if (unitBeforeMacro_ >= 0)
        return EventLoop::kBusy;
    // An armed repeat without a due time needs a tick soon, so that repeatTick can set one.
    if (repeatArmed_ && repeatIndex_ >= 0)
        return repeatDueUs_ < 0 ? EventLoop::kBusy : repeatDueUs_;
    return Clock::kNever;
}

void Messages::repeatTick() {
    if (v_.Pre != 0 || !sender_.nothingToSend())
        return;
    // Also covers a message cut short, whose kSpeedRestore code was cleared from the buffer before
    // it was reached.
    restoreSpeed();
    if (!repeatArmed_ || repeatIndex_ < 0)
        return;
    const std::int64_t now = clock_.nowUs();
    // The first idle tick only sets the due time, so the pause runs from the end of sending.
    if (repeatDueUs_ < 0) {
        repeatDueUs_ = now + std::int64_t{repeatSeconds_} * 1'000'000;
        return;
    }
    if (now < repeatDueUs_)
        return;
    // Each turn expands the message afresh, so {NR+} sends 001 and then 002. The following turn is
    // armed only when the new repeat code is reached.
    repeatArmed_ = false;
    repeatDueUs_ = -1;
    // A new transmission, without the word space an ended one leaves behind.
    v_.Text1Pri = expand(repeatIndex_);
    sender_.showSendBuffer();
}

}  // namespace vadazu

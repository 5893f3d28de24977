#include "engine/Sender.h"

#include <algorithm>
#include <utility>

#include "engine/Keyer.h"
#include "engine/Messages.h"
#include "engine/Morse.h"
#include "engine/StreamCodes.h"

namespace vadazu {

namespace {
// The sent-text line keeps this much of what went on the air, the newest at its end.
constexpr std::size_t kSentLineChars = 74;

bool isBlank(char32_t c) {
    return c == U' ' || c == stream::kHalfSpace;
}
}  // namespace

Sender::Sender(KeyerVariables& v, Clock& clock, EventLoop& loop, Tone& tone, View& view,
               KeyLines& lines, Messages& messages)
    : v_(v),
      clock_(clock),
      loop_(loop),
      tone_(tone),
      view_(view),
      lines_(lines),
      messages_(messages) {}

void Sender::showSendBuffer() {
    view_.setText(Control::Text3, stream::shown(v_.Text1Pri.substr(0, kText3ShownChars)));
}

bool Sender::idle() const {
    return v_.Pauza == 1 || (v_.Prekini == 0 && v_.Pre == 0 && nothingToSend());
}

std::int64_t Sender::restUntil() const {
    if (!idle())
        return EventLoop::kBusy;
    return messages_.restUntil();
}

void Sender::tick() {
    if (v_.Pauza == 1)
        return;
    ++ticksSinceCharacter_;
    if (v_.Prekini != 0) {
        view_.setText(Control::Text3, U" ");
        v_.Text1Pri.clear();
        airRest_.clear();
        v_.Prekini = 0;
        pttHeld_ = false;
        lines_.out(0);
        lines_.txOff();
        v_.Pre = 0;
        return;
    }
    // A logger's action acts when the text before it has been keyed, and keys nothing itself.
    if (airRest_.empty() && !v_.Text1Pri.empty() && stream::isAction(v_.Text1Pri.front())) {
        const char32_t code = v_.Text1Pri.front();
        v_.Text1Pri.erase(0, 1);
        showSendBuffer();
        messages_.runStreamCode(code);
        return;
    }
    if (waitingAtOpenSign())
        return;
    if (nothingToSend() && v_.Pre == 1) {
        v_.Pre = 0;
        scheduleUs_ = -1;
        if (!pttHeld_) {
            lines_.out(0);
            lines_.txOff();
        }
        v_.Text1Pri = U" ";
        blankLeft_ = true;
    }
    messages_.repeatTick();
    if (!nothingToSend() && v_.Pre == 0) {
        v_.Pre = 1;
        sentLineGap_ = true;
        // The transmission's first edge: every later one is due from here.
        scheduleUs_ = clock_.nowUs();
        ticksSinceCharacter_ = 0;
        lines_.out(2, scheduleUs_);
        lines_.txOn();
        leadGapMs_ = textLeadMs();
    } else if (v_.Pre == 1) {
        scheduleFromTick();
    }
    if (v_.Pre != 1)
        return;

    if (airRest_.empty()) {
        const std::size_t taken = stream::frontLength(v_.Text1Pri);
        v_.char2 = v_.Text1Pri.substr(0, taken);
        v_.Text1Pri.erase(0, taken);
        showSendBuffer();
        airRest_ = taken > 1 ? v_.char2 : OnAir(v_.char2.front());
    }
    // One character on the air per tick: a letter sent as two (Đ as DJ) takes two slots, with
    // the character gap between them. A character with no sign is a slot of silence; a
    // prosign is one character.
    const std::size_t n = stream::frontLength(airRest_);
    const Text air = airRest_.substr(0, n);
    airRest_.erase(0, n);
    Text lowered = air;
    v_.CharPattern = CharToMorse(lowered);
    std::string pattern = v_.CharPattern;
    cutElement_ = false;
    play(pattern);
    // The line shows what went on the air, one transmission apart from the one before.
    const Text shown = stream::shown(air);
    if (std::exchange(sentLineGap_, false) && !v_.MorzeKod.empty() && v_.MorzeKod.back() != U' ' &&
        !shown.empty() && shown.front() != U' ')
        v_.MorzeKod += U' ';
    v_.MorzeKod += shown;
    if (v_.MorzeKod.size() > kSentLineChars)
        v_.MorzeKod.erase(0, v_.MorzeKod.size() - kSentLineChars);
    // A logger's reply is due at the last key-up of its text, not a character gap later.
    while (airRest_.empty() && !v_.Text1Pri.empty() && stream::isReply(v_.Text1Pri.front())) {
        const char32_t code = v_.Text1Pri.front();
        v_.Text1Pri.erase(0, 1);
        messages_.runStreamCode(code);
    }
    // A logger's abort: the transmitter goes off at the key-up of the element on the air.
    if (cutElement_) {
        cutElement_ = false;
        airRest_.clear();
        weightCarryMs_ = 0;
        view_.setText(Control::Text2, v_.MorzeKod);
        if (nothingToSend()) {
            v_.Pre = 0;
            scheduleUs_ = -1;
            lines_.out(0);
            lines_.txOff();
            v_.Text1Pri = U" ";
            blankLeft_ = true;
        }
        return;
    }
    sleepScheduled(gapAfterMarkMs(afterCharacterMs()));
    view_.setText(Control::Text2, v_.MorzeKod);
}

void Sender::play(std::string& pattern) {
    if (pattern.empty())
        pattern = " ";
    // A character whose port was selected away from is not finished on the next one.
    const unsigned port = lines_.portSelections();
    while (v_.Pauza == 0 && port == lines_.portSelections() && !pattern.empty() && !cutElement_) {
        const char element = pattern.front();
        pattern.erase(0, 1);
        loop_.processEvents();
        // The first element of a transmission follows PTT on by the lead, not by a unit. What
        // came in during the gap is applied before the key-down's last stretch, so that none of
        // it delays the edge.
        const std::int64_t gapMs = gapAfterMarkMs(v_.UnitDelay);
        const std::int64_t keyDownUs =
            scheduleElement((leadGapMs_ >= 0 ? std::exchange(leadGapMs_, -1) : gapMs) * 1000);
        if (element == '.' || element == '-')
            lines_.edgeDue(keyDownUs);
        loop_.sleepUntilUs(keyDownUs - clock_.edgeLeadUs(), EventLoop::Care::NearEdge);
        loop_.processEvents();
        if (port != lines_.portSelections() || cutElement_)
            break;
        switch (element) {
            case ' ':
            case '/':
                sleepScheduled(wordSpaceMs());
                loop_.processEvents();
                break;
            case '.':
                keyWeighted(1);
                break;
            case '-':
                keyWeighted(3);
                break;
            default:
                break;
        }
    }
    leadGapMs_ = -1;
    loop_.processEvents();
}

bool Sender::nothingToSend() const {
    return blank(v_.Text1Pri) && airRest_.empty();
}

std::int64_t Sender::textLeadMs() const {
    if (v_.PttLeadMs > 0)
        return v_.PttLeadMs;
    return v_.Tastovanje.leadMs == kLeadAsBefore ? v_.UnitDelay : v_.Tastovanje.leadMs;
}

std::int64_t Sender::tuneLeadMs() const {
    return v_.PttLeadMs > 0 ? v_.PttLeadMs : paddleLeadMs(v_.Tastovanje);
}

// A late edge (a slow write, a late wake-up) shortens only the element after it: the next edge
// stays due on the schedule. Only when the element's whole length has passed before it could
// begin (a write that overran it) does the schedule start again from now, so that no element
// is keyed with no length; the transmission then goes on that much later.
std::int64_t Sender::scheduleElement(std::int64_t durationUs) {
    const std::int64_t now = clock_.nowUs();
    durationUs = std::max<std::int64_t>(0, durationUs);
    if (scheduleUs_ < 0 || (durationUs > 0 && now >= scheduleUs_ + durationUs))
        scheduleUs_ = now;
    scheduleUs_ += durationUs;
    return scheduleUs_;
}

// The PTT lead, a word space and the gap after a character: none ends at a key edge (the gap
// before the next element does), so none needs a prompt wake-up.
void Sender::sleepScheduled(std::int64_t ms) {
    loop_.sleepUntilUs(scheduleElement(ms * 1000), EventLoop::Care::Plain);
}

void Sender::scheduleFromTick() {
    constexpr std::int64_t interval = EventLoop::kTimerIntervalUs;
    const std::int64_t ticks = std::max(1, ticksSinceCharacter_);
    ticksSinceCharacter_ = 0;
    if (scheduleUs_ < 0) {
        scheduleUs_ = clock_.nowUs();
        return;
    }
    const std::int64_t passed = (clock_.nowUs() - scheduleUs_) / interval;
    scheduleUs_ += interval * (passed > ticks + 1 ? passed : ticks);
}

void Sender::keyElement(std::int32_t durationMs) {
    const unsigned port = lines_.portSelections();
    const auto on = lines_.elementOn();
    if (scheduleUs_ < 0)
        scheduleUs_ = clock_.nowUs();
    loop_.sleepUntilUs(scheduleUs_);
    lines_.ownKeyDownWrite(scheduleUs_);
    const std::int64_t upUs = scheduleElement(std::int64_t{durationMs} * 1000);
    lines_.edgeDue(upUs);
    tone_.Beep(static_cast<float>(v_.ActiveToneFrequency), durationMs,
               upUs - std::int64_t{durationMs} * 1000);
    waitForTone();
    // The port keyed was released when it was selected away from: the element ended there.
    if (port == lines_.portSelections())
        lines_.keyUpWrite(upUs);
    else
        scheduleUs_ = clock_.nowUs();
}

void Sender::keyDownFor(std::int32_t durationMs) {
    const bool pttWasOff = v_.Predaja == 0;
    // Timed from when the key-down was due, not from when a write returned: the lead from
    // when PTT was switched on.
    std::int64_t downUs = clock_.nowUs();
    if (pttWasOff) {
        lines_.txOn();
        if (const std::int64_t leadMs = tuneLeadMs(); leadMs > 0) {
            downUs += leadMs * 1000;
            loop_.sleepUntilUs(downUs);
        } else {
            downUs = clock_.nowUs();
        }
    }
    tuneEndUs_ = downUs + std::int64_t{durationMs} * 1000;
    tuneStop_ = false;
    lines_.ownKeyDownWrite(downUs);
    tone_.Beep(static_cast<float>(v_.ActiveToneFrequency), durationMs, downUs);
    while (v_.Prekini == 0 && !tuneStop_ && !tone_.Wait()) {
        loop_.processEvents();
        if (v_.Prekini == 0 && !tuneStop_)
            loop_.waitForEventsUntilUs(tone_.endUs());
    }
    tone_.stop();
    lines_.keyUpWrite();
    tuneEndUs_ = -1;
    if (pttWasOff)
        lines_.txOff();
}

void Sender::waitForTone() {
    const unsigned port = lines_.portSelections();
    while (!tone_.Wait()) {
        // Actions and ticks run only while the edge is further away than they may take; closer
        // to it they wait until it has been written.
        if (tone_.endUs() - loop_.nowUs() <= kActionBudgetUs) {
            loop_.sleepUntilUs(tone_.endUs());
            continue;
        }
        loop_.processEvents();
        if (port != lines_.portSelections())
            return;
        // Not the edge itself: the edge is waited for above, from closer to it.
        loop_.waitForEventsUntilUs(tone_.endUs() - kActionBudgetUs, false);
    }
}

void Sender::keyWeighted(int units) {
    const int weight = weightMs(v_.UnitDelay, v_.Tastovanje.weight);
    keyElement(static_cast<std::int32_t>(
        std::max<std::int64_t>(0, std::int64_t{units} * v_.UnitDelay + weight)));
    weightCarryMs_ = weight;
}

std::int64_t Sender::gapAfterMarkMs(std::int64_t ms) {
    const std::int64_t gap = std::max<std::int64_t>(0, ms - weightCarryMs_);
    weightCarryMs_ = 0;
    return gap;
}

// 3 U after a character (with the next element's 1 U, a gap of 4 U), or 2 U for the standard
// 3 U; a word space element keeps 3 U of silence, or 1 U for the standard 7 U word gap.
std::int64_t Sender::afterCharacterMs() const {
    return (v_.Tastovanje.spacing == Spacing::Standard3_7 ? 2 : 3) * std::int64_t{v_.UnitDelay};
}

std::int64_t Sender::wordSpaceMs() const {
    return (v_.Tastovanje.spacing == Spacing::Standard3_7 ? 1 : 3) * std::int64_t{v_.UnitDelay};
}

bool Sender::waitingAtOpenSign() {
    if (!airRest_.empty() || v_.Text1Pri.empty() || v_.Text1Pri.front() != U'<') {
        openSignSinceUs_ = -1;
        return false;
    }
    std::size_t letters = 1;
    while (letters < v_.Text1Pri.size() && stream::isLetter(v_.Text1Pri[letters]))
        ++letters;
    const bool mayClose = letters == v_.Text1Pri.size() && letters - 1 <= stream::kMaxSignLetters;
    const std::int64_t now = clock_.nowUs();
    if (mayClose && openSignSinceUs_ < 0)
        openSignSinceUs_ = now;
    if (mayClose && now - openSignSinceUs_ < kOpenSignWaitUs)
        return true;
    v_.Text1Pri.front() = stream::kPlainOpen;
    openSignSinceUs_ = -1;
    return false;
}

// Whether what goes on the air last before the buffer's end is a blank, or nothing does: the
// buffer's last character that is keyed, else the rest of the character on the air, else, while
// a transmission is on, the character last taken.
bool Sender::blankBeforeEnd() const {
    for (std::size_t i = v_.Text1Pri.size(); i > 0; --i) {
        const char32_t c = v_.Text1Pri[i - 1];
        if (!stream::isAction(c) || c == stream::kHalfSpace)
            return isBlank(c);
    }
    if (!airRest_.empty())
        return isBlank(airRest_.back());
    return v_.Pre != 1 || v_.char2.empty() || isBlank(v_.char2.back());
}

// The blank an ended transmission left goes first: the next one starts after its lead, with no
// word space of dead air. A message, a paste or --send, and typing after one of them, is kept a
// word space apart from the text before it unless either side has a blank there, as loggers
// do; typed characters among themselves are as the operator spaces them.
void Sender::append(Text text, bool typed) {
    if (blankLeft_ && v_.Pre == 0 && v_.Text1Pri == U" ")
        v_.Text1Pri.clear();
    blankLeft_ = false;
    const auto first = std::find_if(text.begin(), text.end(), [](char32_t c) {
        return !stream::isAction(c) || c == stream::kHalfSpace;
    });
    if (first != text.end() && !isBlank(*first) && !(typed && lastTyped_) && !blankBeforeEnd())
        v_.Text1Pri += U' ';
    if (first != text.end())
        lastTyped_ = typed;
    if (v_.Text1Pri.empty()) {
        v_.Text1Pri = std::move(text);
    } else {
        v_.Text1Pri += text;
    }
    showSendBuffer();
}

void Sender::queueText(const Text& text) {
    if (text.empty())
        return;
    if (v_.Pre == 0 && v_.Text1Pri == U" ")
        v_.Text1Pri.clear();
    blankLeft_ = false;
    lastTyped_ = false;
    v_.Text1Pri += pastable(text);
    showSendBuffer();
}

}  // namespace vadazu

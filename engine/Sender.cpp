// The sender (Timer1) and the pattern player.
#include <algorithm>
#include <utility>

#include "engine/Keyer.h"
#include "engine/Morse.h"
#include "engine/StreamCodes.h"

namespace vadazu {

namespace {
// The sent-text line keeps this much of what went on the air, the newest at its end.
constexpr std::size_t kSentLineChars = 74;
}  // namespace

void Keyer::showSendBuffer() {
    show(Control::Text3, stream::shown(Text1Pri.substr(0, kText3ShownChars)));
}

bool Keyer::senderIdle() const {
    return Pauza == 1 || (Prekini == 0 && Pre == 0 && nothingToSend());
}

std::int64_t Keyer::senderRestUntil() const {
    if (!senderIdle())
        return EventLoop::kBusy;
    // A speed a message changed is given back, and a repeat comes due, on a tick of its own.
    if (unitBeforeMacro_ >= 0)
        return EventLoop::kBusy;
    if (repeatArmed_ && repeatIndex_ >= 0)
        return repeatDueUs_ < 0 ? EventLoop::kBusy : repeatDueUs_;
    return Clock::kNever;
}

void Keyer::Timer1_Timer() {
    if (Pauza == 1)
        return;
    ++ticksSinceCharacter_;
    if (Prekini != 0) {
        show(Control::Text3, U" ");
        Text1Pri.clear();
        airRest_.clear();
        Prekini = 0;
        pttHeld_ = false;
        out(0);
        TxOff();
        Pre = 0;
        return;
    }
    // A logger's action acts when the text before it has been keyed, and keys nothing itself.
    if (airRest_.empty() && !Text1Pri.empty() && stream::isAction(Text1Pri.front())) {
        const char32_t code = Text1Pri.front();
        Text1Pri.erase(0, 1);
        showSendBuffer();
        runStreamCode(code);
        return;
    }
    if (waitingAtOpenSign())
        return;
    if (nothingToSend() && Pre == 1) {
        Pre = 0;
        scheduleUs_ = -1;
        if (!pttHeld_) {
            out(0);
            TxOff();
        }
        Text1Pri = U" ";
        blankLeft_ = true;
    }
    repeatTick();
    if (!nothingToSend() && Pre == 0) {
        Pre = 1;
        sentLineGap_ = true;
        // The transmission's first edge: every later one is due from here.
        scheduleUs_ = clock_.nowUs();
        ticksSinceCharacter_ = 0;
        out(2, scheduleUs_);
        TxOn();
        leadGapMs_ = textLeadMs();
    } else if (Pre == 1) {
        scheduleFromTick();
    }
    if (Pre != 1)
        return;

    if (airRest_.empty()) {
        const std::size_t taken = stream::frontLength(Text1Pri);
        char2 = Text1Pri.substr(0, taken);
        Text1Pri.erase(0, taken);
        showSendBuffer();
        airRest_ = taken > 1 ? char2 : OnAir(char2.front());
    }
    // One character on the air per tick: a letter sent as two (Đ as DJ) takes two slots, with
    // the character gap between them. A character with no sign is a slot of silence; a
    // prosign is one character.
    const std::size_t n = stream::frontLength(airRest_);
    const Text air = airRest_.substr(0, n);
    airRest_.erase(0, n);
    Text lowered = air;
    CharPattern = CharToMorse(lowered);
    std::string pattern = CharPattern;
    cutElement_ = false;
    GenerisiTon(pattern);
    // The line shows what went on the air, one transmission apart from the one before.
    const Text shown = stream::shown(air);
    if (std::exchange(sentLineGap_, false) && !MorzeKod.empty() && MorzeKod.back() != U' ' &&
        !shown.empty() && shown.front() != U' ')
        MorzeKod += U' ';
    MorzeKod += shown;
    if (MorzeKod.size() > kSentLineChars)
        MorzeKod.erase(0, MorzeKod.size() - kSentLineChars);
    // A logger's reply is due at the last key-up of its text, not a character gap later.
    while (airRest_.empty() && !Text1Pri.empty() && stream::isReply(Text1Pri.front())) {
        const char32_t code = Text1Pri.front();
        Text1Pri.erase(0, 1);
        runStreamCode(code);
    }
    // A logger's abort: the transmitter goes off at the key-up of the element on the air.
    if (cutElement_) {
        cutElement_ = false;
        airRest_.clear();
        weightCarryMs_ = 0;
        show(Control::Text2, MorzeKod);
        if (nothingToSend()) {
            Pre = 0;
            scheduleUs_ = -1;
            out(0);
            TxOff();
            Text1Pri = U" ";
            blankLeft_ = true;
        }
        return;
    }
    sleepScheduled(gapAfterMarkMs(afterCharacterMs()));
    show(Control::Text2, MorzeKod);
}

void Keyer::GenerisiTon(std::string& pattern) {
    if (pattern.empty())
        pattern = " ";
    // A character whose port was selected away from is not finished on the next one.
    const unsigned port = portSelections_;
    while (Pauza == 0 && port == portSelections_ && !pattern.empty() && !cutElement_) {
        const char element = pattern.front();
        pattern.erase(0, 1);
        loop_.processEvents();
        // The first element of a transmission follows PTT on by the lead, not by a unit. What
        // came in during the gap is applied before the key-down's last stretch, so that none of
        // it delays the edge.
        const std::int64_t gapMs = gapAfterMarkMs(UnitDelay);
        const std::int64_t keyDownUs =
            scheduleElement((leadGapMs_ >= 0 ? std::exchange(leadGapMs_, -1) : gapMs) * 1000);
        loop_.sleepUntilUs(keyDownUs - clock_.edgeLeadUs(), EventLoop::Care::NearEdge);
        loop_.processEvents();
        if (port != portSelections_ || cutElement_)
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

std::int64_t Keyer::textLeadMs() const {
    if (PttLeadMs > 0)
        return PttLeadMs;
    return Tastovanje.leadMs == kLeadAsBefore ? UnitDelay : Tastovanje.leadMs;
}

std::int64_t Keyer::tuneLeadMs() const {
    return PttLeadMs > 0 ? PttLeadMs : paddleLeadMs(Tastovanje);
}

// Key writes work on a fresh read-back of the data register: key-down closes bit 0 and key-up
// opens it, whatever was sampled last, and every other bit stays as read.
void Keyer::keyDownWrite(std::int64_t dueUs) {
    out((bus_.Inp(LPTadresa) & 0xFF) | 1, dueUs);
}
void Keyer::keyUpWrite(std::int64_t dueUs) {
    out(bus_.Inp(LPTadresa) & 0xFE, dueUs);
}

// A late edge (a slow write, a late wake-up) shortens only the element after it: the next edge
// stays due on the schedule. Only when the element's whole length has passed before it could
// begin (a write that overran it) does the schedule start again from now, so that no element
// is keyed with no length; the transmission then goes on that much later.
std::int64_t Keyer::scheduleElement(std::int64_t durationUs) {
    const std::int64_t now = clock_.nowUs();
    durationUs = std::max<std::int64_t>(0, durationUs);
    if (scheduleUs_ < 0 || (durationUs > 0 && now >= scheduleUs_ + durationUs))
        scheduleUs_ = now;
    scheduleUs_ += durationUs;
    return scheduleUs_;
}

// The PTT lead, a word space and the gap after a character: none ends at a key edge (the gap
// before the next element does), so none needs a prompt wake-up.
void Keyer::sleepScheduled(std::int64_t ms) {
    loop_.sleepUntilUs(scheduleElement(ms * 1000), EventLoop::Care::Plain);
}

void Keyer::scheduleFromTick() {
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

void Keyer::keyElement(std::int32_t durationMs) {
    const unsigned port = portSelections_;
    const ElementOn on(elementOn_);
    if (scheduleUs_ < 0)
        scheduleUs_ = clock_.nowUs();
    loop_.sleepUntilUs(scheduleUs_);
    ownKeyDown_ = true;
    keyDownWrite(scheduleUs_);
    ownKeyDown_ = false;
    const std::int64_t upUs = scheduleElement(std::int64_t{durationMs} * 1000);
    tone_.Beep(static_cast<float>(ActiveToneFrequency), durationMs,
               upUs - std::int64_t{durationMs} * 1000);
    waitForTone();
    // The port keyed was released when it was selected away from: the element ended there.
    if (port == portSelections_)
        keyUpWrite(upUs);
    else
        scheduleUs_ = clock_.nowUs();
}

void Keyer::KeyDownFor(std::int32_t durationMs) {
    const bool pttWasOff = Predaja == 0;
    // Timed from when the key-down was due, not from when a write returned: the lead from
    // when PTT was switched on.
    std::int64_t downUs = clock_.nowUs();
    if (pttWasOff) {
        TxOn();
        if (const std::int64_t leadMs = tuneLeadMs(); leadMs > 0) {
            downUs += leadMs * 1000;
            loop_.sleepUntilUs(downUs);
        } else {
            downUs = clock_.nowUs();
        }
    }
    tuneEndUs_ = downUs + std::int64_t{durationMs} * 1000;
    tuneStop_ = false;
    ownKeyDown_ = true;
    keyDownWrite(downUs);
    ownKeyDown_ = false;
    tone_.Beep(static_cast<float>(ActiveToneFrequency), durationMs, downUs);
    while (Prekini == 0 && !tuneStop_ && !tone_.Wait()) {
        loop_.processEvents();
        if (Prekini == 0 && !tuneStop_)
            loop_.waitForEventsUntilUs(tone_.endUs());
    }
    tone_.stop();
    keyUpWrite();
    tuneEndUs_ = -1;
    if (pttWasOff)
        TxOff();
}

void Keyer::waitForTone() {
    const unsigned port = portSelections_;
    while (!tone_.Wait()) {
        // Actions and ticks run only while the edge is further away than they may take; closer
        // to it they wait until it has been written.
        if (tone_.endUs() - loop_.nowUs() <= kActionBudgetUs) {
            loop_.sleepUntilUs(tone_.endUs());
            continue;
        }
        loop_.processEvents();
        if (port != portSelections_)
            return;
        // Not the edge itself: the edge is waited for above, from closer to it.
        loop_.waitForEventsUntilUs(tone_.endUs() - kActionBudgetUs, false);
    }
}

}  // namespace vadazu

#pragma once
// The sender: Timer1's tick that takes the send buffer's characters onto the air, the pattern
// player, a tuning carrier, the gaps and the weighting, and the transmission's schedule.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Clock.h"
#include "engine/EventLoop.h"
#include "engine/KeyLines.h"
#include "engine/Text.h"
#include "engine/Tone.h"
#include "engine/View.h"

namespace vadazu {

struct KeyerVariables;
class Messages;

class Sender {
  public:
    Sender(KeyerVariables& v, Clock& clock, EventLoop& loop, Tone& tone, View& view,
           KeyLines& lines, Messages& messages);

    // Timer1's tick.
    void tick();
    // Plays `pattern` (dots, dashes and blanks) on the key line, element by element.
    void play(std::string& pattern);
    // A tuning carrier: the key line closed with PTT for `durationMs`, or until an abort.
    void keyDownFor(std::int32_t durationMs);
    bool tuning() const { return tuneEndUs_ >= 0; }
    // While a tuning carrier is meant to be on, until then; else -1.
    std::int64_t tuneEndUs() const { return tuneEndUs_; }
    // A tuning carrier on the air ends at once.
    void stopTune() {
        if (tuning())
            tuneStop_ = true;
    }
    // A logger's abort: the pattern on the air ends after its element.
    void cutElement() { cutElement_ = true; }
    // The transmitter stays on across transmissions while held.
    void setPttHeld(bool held) { pttHeld_ = held; }
    // Waits for the tone (the element) to end, running actions and ticks meanwhile.
    void waitForTone();

    void showSendBuffer();
    // Appends to the send buffer: typed text, a message, a paste; a logger's text.
    void append(Text text, bool typed);
    void queueText(const Text& text);
    bool nothingToSend() const;

    // Whether the ticks would change nothing until an action comes; until when (EventLoop).
    bool idle() const;
    std::int64_t restUntil() const;

  private:
    // The transmission's schedule (scheduleUs_): the end of an element of `durationUs` that
    // starts where the schedule stands, which moves there; sleepScheduled sleeps until then.
    std::int64_t scheduleElement(std::int64_t durationUs);
    void sleepScheduled(std::int64_t ms);
    // A tick of Timer1 that goes on with a transmission: the schedule moves on one timer
    // interval per tick run since the last character, so a tick's own lateness (up to one
    // interval more) is not counted; time that passed without ticks (a pause) is.
    void scheduleFromTick();
    void keyElement(std::int32_t durationMs);
    // The gaps: weighting takes from the gap after a mark what it added to the mark.
    std::int64_t gapAfterMarkMs(std::int64_t ms);
    void keyWeighted(int units);
    std::int64_t afterCharacterMs() const;
    std::int64_t wordSpaceMs() const;
    // PTT on to the first key-down: of text a logger's lead, else the station's, else one unit;
    // of a tune the same, else none.
    std::int64_t textLeadMs() const;
    std::int64_t tuneLeadMs() const;
    // A typed "<" at the front whose prosign may still close: the sender waits.
    bool waitingAtOpenSign();
    bool blankBeforeEnd() const;
    static bool blank(std::u32string_view t) { return t.empty() || t == U" "; }

    KeyerVariables& v_;
    Clock& clock_;
    EventLoop& loop_;
    Tone& tone_;
    View& view_;
    KeyLines& lines_;
    Messages& messages_;
    // What is still to go on the air of the character last taken from the buffer (the J of
    // a Đ sent as DJ).
    Text airRest_;
    // A transmission has started: the sent-text line takes a blank before its first character.
    bool sentLineGap_ = false;
    std::int64_t weightCarryMs_ = 0;
    // The first gap of the transmission just switched on, else -1.
    std::int64_t leadGapMs_ = -1;
    // The buffer's " " is the one the last transmission left behind.
    bool blankLeft_ = false;
    // The text appended last was typed.
    bool lastTyped_ = false;
    // When the transmission's last edge was due: each edge is due a duration after the one
    // before it, never after a write returned. -1: no transmission keys.
    std::int64_t scheduleUs_ = -1;
    int ticksSinceCharacter_ = 0;
    std::int64_t tuneEndUs_ = -1;
    bool tuneStop_ = false;
    bool cutElement_ = false;
    bool pttHeld_ = false;
    // Since when the sender has waited at an open "<"; else -1.
    std::int64_t openSignSinceUs_ = -1;
};

}  // namespace vadazu

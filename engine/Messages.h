#pragma once
// Messages and their macros: the expansion, the contest serial number, repeating messages,
// the speed steps a message takes, and the actions the sender reaches in the send buffer.
#include <cstdint>
#include <functional>

#include "engine/Clock.h"
#include "engine/SettingsStore.h"
#include "engine/Text.h"
#include "engine/View.h"

namespace vadazu {

struct KeyerVariables;
class Sender;

class Messages {
  public:
    Messages(KeyerVariables& v, Clock& clock, View& view, Sender& sender);

    void setSettingsStore(SettingsStore* store) { settings_ = store; }
    void setStreamCodeHandler(std::function<void(char32_t)> handler) {
        onStreamCode_ = std::move(handler);
    }

    // Message `index` (0..5) as it enters the send buffer: macros expanded, prosigns marked,
    // and the actions its macros take at its end.
    Text expand(int index);
    Text toolTip(int index) const;
    bool repeating() const { return repeatIndex_ >= 0; }
    void stopRepeat();
    void showSerialNumber();

    // A code the sender reached in the buffer: the keyer's own action, else the logger's.
    void runStreamCode(char32_t code);
    // Between the end and the start of a transmission: a repeating message's next turn.
    void repeatTick();
    // Until when the sender's ticks, idle, would change nothing (EventLoop::setRest).
    std::int64_t restUntil() const;

  private:
    void stepSpeed(int wpm);
    void restoreSpeed();

    KeyerVariables& v_;
    Clock& clock_;
    View& view_;
    Sender& sender_;
    SettingsStore* settings_ = nullptr;
    std::function<void(char32_t)> onStreamCode_;
    // The message that repeats, its pause, and when its next turn is due (-1: not yet known).
    int repeatIndex_ = -1;
    int repeatSeconds_ = 0;
    bool repeatArmed_ = false;
    std::int64_t repeatDueUs_ = -1;
    // The unit before a message's speed macro, and the unit it set; -1 when none is in force.
    int unitBeforeMacro_ = -1;
    int macroUnit_ = -1;
};

}  // namespace vadazu

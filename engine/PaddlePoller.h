#pragma once
// The paddle poller: Timer2's tick, which reads the paddle's contacts from the paddle source
// (by default the selected port's status register) and keys them as the single poller or
// through the keyer mode in force, with the paddle watchdog and the key-down watchdog.
#include <cstdint>
#include <memory>

#include "engine/Clock.h"
#include "engine/EventLoop.h"
#include "engine/KeyLines.h"
#include "engine/KeyerModes.h"
#include "engine/PaddleSource.h"
#include "engine/PaddleWatchdog.h"
#include "engine/PortBus.h"
#include "engine/Tone.h"
#include "engine/View.h"

namespace vadazu {

struct KeyerVariables;
class Sender;

class PaddlePoller {
  public:
    PaddlePoller(KeyerVariables& v, Clock& clock, EventLoop& loop, PortBus& bus, Tone& tone,
                 View& view, KeyLines& lines, Sender& sender);

    // None: the selected port's status register.
    void setSource(PaddleSource* source) { source_ = source; }
    const PaddleSource* source() const { return source_; }
    // Timer2's tick.
    void tick();
    // Until when the ticks would change nothing (EventLoop::setRest).
    std::int64_t restUntil() const;
    // A new keyer mode: an element of the old one on the air ends.
    void changeMode(PaddleMode mode);
    // The paddle keyer holds the key line closed.
    bool markOn() const { return paddleKeyer_ && paddleKeyer_->keyDown(); }

  private:
    void runPaddleKeyer(bool contactsHeldOpen);
    void tellPaddleStuck();
    void releasePaddleKeyer();
    // The single poller's hang time is over: the transmitter it switched on goes off.
    void endSingleHang();
    // A lead before a hand element: actions and ticks go on meanwhile.
    void waitLead(int ms);

    KeyerVariables& v_;
    Clock& clock_;
    EventLoop& loop_;
    PortBus& bus_;
    Tone& tone_;
    View& view_;
    KeyLines& lines_;
    Sender& sender_;
    PaddleSource* source_ = nullptr;
    std::unique_ptr<PaddleKeyer> paddleKeyer_;  // none for the single poller
    bool paddlePtt_ = false;                    // the paddle keyer switched the transmitter on
    std::int64_t singleHangEndUs_ = 0;          // the single poller's PTT hangs until then
    PaddleWatchdog paddleWatchdog_;
};

}  // namespace vadazu

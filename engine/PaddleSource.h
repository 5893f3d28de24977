#pragma once
// Where the paddle's contacts come from: by default the selected port's status register; with
// Uredjaji Rucica an input of their own (the keyboard's Ctrl keys, a serial device that keys
// nothing). The contacts go through the same keyer modes, swap, watchdogs and PTT rules
// whatever their source.
#include <cstdint>
#include <string>

#include "engine/Clock.h"

namespace vadazu {

class PaddleSource {
  public:
    virtual ~PaddleSource() = default;
    // The contacts as a status byte (kStatusIdle, kStatusDot, kStatusDash, kStatusBoth; see
    // paddleStatus). Never blocks: a source whose device is slow reads it elsewhere and hands
    // the value over.
    virtual std::uint8_t status() const = 0;
    // Whether status() must be read every tick to see a change. A source that tells of its
    // changes wakes the keying thread after each one (through the wake it was given when made).
    virtual bool polled() const = 0;
    // Called on the keying thread at every paddle tick before status(): a source whose device
    // can be lost looks after it here (closing, telling, trying again), as the port bus does for
    // the keying devices.
    virtual void check() {}
    // When check() has something to do next without a contact change (a lost device tried
    // again): the keying thread ticks then.
    virtual std::int64_t nextCheckUs() const { return Clock::kNever; }
    // Where the contacts come from, for the status line: "keyboard", a device's path.
    virtual std::string name() const = 0;
};

}  // namespace vadazu

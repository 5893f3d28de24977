#pragma once
// The key lines: every data-register write, the bookkeeping of which key line the keyer closed
// and since when, its watchdog, the selection of a port and the state check.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Clock.h"
#include "engine/PortBus.h"
#include "engine/Tone.h"
#include "engine/View.h"

namespace vadazu {

struct KeyerVariables;

class KeyLines {
  public:
    // Marks an element of the keyer's own on the air, for the state check; an exception that
    // leaves the element takes the mark with it.
    class ElementOn {
      public:
        explicit ElementOn(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~ElementOn() { flag_ = was_; }
        ElementOn(const ElementOn&) = delete;
        ElementOn& operator=(const ElementOn&) = delete;

      private:
        bool& flag_;
        const bool was_;
    };

    KeyLines(KeyerVariables& v, Clock& clock, PortBus& bus, Tone& tone, View& view);

    // A key-down that neither the sender nor a tune writes: the paddle's.
    void setForeignKeyDown(std::function<void()> handler) {
        onForeignKeyDown_ = std::move(handler);
    }

    // `dueUs`: the edge's time on the schedule, for the record (by default: now).
    void out(int value, std::int64_t dueUs = -1);
    void keyDownWrite(std::int64_t dueUs = -1);
    void keyUpWrite(std::int64_t dueUs = -1);
    // A key-down of the sender or a tune.
    void ownKeyDownWrite(std::int64_t dueUs);
    // The selected port's next key edge is due at `dueUs` (a hint to its device).
    void edgeDue(std::int64_t dueUs);
    [[nodiscard]] ElementOn elementOn() { return ElementOn(elementOn_); }

    // The transmitter (Predaja and the TX button's colour) and the PTT line.
    void txOn();
    void txOff();

    // Selects the port of data register `address` (the no-port address included); the port
    // left behind is released.
    void selectPort(int address);
    // Keys nothing, anywhere, until a port is selected again.
    void selectNoPort();
    bool noPortSelected() const;
    // Counts the changes of port: an element keyed before one has lost its port.
    unsigned portSelections() const { return portSelections_; }

    bool keyLineClosed() const;
    // Opens a key line closed longer than kKeyDownLimitUs; the selected port's not before
    // `tuneEndUs`, while a tuning carrier is meant to be on.
    void checkKeyDownTime(std::int64_t tuneEndUs);
    // When checkKeyDownTime must run next at the latest: kNever with no key line closed.
    std::int64_t nextCheckUs(std::int64_t tuneEndUs) const;

    std::string inconsistency(bool tuning, bool paddleMark) const;
    // Reports `found` once, when it shows.
    void reportOnce(std::string found);
    void setStateReport(std::function<void(const std::string&)> report) {
        stateReport_ = std::move(report);
    }

  private:
    void noteDataWrite(int value);
    void leavePort(int address);

    KeyerVariables& v_;
    Clock& clock_;
    PortBus& bus_;
    Tone& tone_;
    View& view_;
    std::function<void()> onForeignKeyDown_;
    // Per port: when the keyer closed its key line, else -1.
    std::array<std::int64_t, 3> keyDownSinceUs_{-1, -1, -1};
    unsigned portSelections_ = 0;
    // The sender or a tune is closing the key line: any other key-down is the paddle's.
    bool ownKeyDown_ = false;
    bool elementOn_ = false;
    std::function<void(const std::string&)> stateReport_;
    std::string reportedInconsistency_;
};

}  // namespace vadazu

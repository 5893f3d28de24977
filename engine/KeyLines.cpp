#include "engine/KeyLines.h"

#include <algorithm>

#include "engine/Keyer.h"
#include "engine/Translate.h"

namespace vadazu {

namespace {
// An address no port answers at: writes go nowhere, reads give 0xFF.
constexpr int kNoPortAddress = 0;
// With a key line closed the keying thread wakes at least this often: its guardian takes a
// thread that has not moved for 2 s with a key line closed for a stalled one (a tuning carrier
// lasts up to 10 s).
constexpr std::int64_t kKeyDownWakeUs = 500'000;
}  // namespace

KeyLines::KeyLines(KeyerVariables& v, Clock& clock, PortBus& bus, Tone& tone, View& view)
    : v_(v), clock_(clock), bus_(bus), tone_(tone), view_(view) {}

void KeyLines::out(int value, std::int64_t dueUs) {
    bus_.Out(v_.LPTadresa, static_cast<std::int16_t>(value), dueUs);
    noteDataWrite(value);
}

void KeyLines::noteDataWrite(int value) {
    // A key-down that neither the sender nor a tune writes is the paddle's: it takes over from a
    // repeating message.
    if ((value & 1) && !ownKeyDown_ && onForeignKeyDown_)
        onForeignKeyDown_();
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (kBaseAddresses[i] != v_.LPTadresa)
            continue;
        if (!(value & 1)) {
            keyDownSinceUs_[i] = -1;
        } else if (keyDownSinceUs_[i] < 0) {
            keyDownSinceUs_[i] = clock_.nowUs();
        }
    }
}

// Key writes work on a fresh read-back of the data register: key-down closes bit 0 and key-up
// opens it, whatever was sampled last, and every other bit stays as read.
void KeyLines::keyDownWrite(std::int64_t dueUs) {
    out((bus_.Inp(v_.LPTadresa) & 0xFF) | 1, dueUs);
}
void KeyLines::keyUpWrite(std::int64_t dueUs) {
    out(bus_.Inp(v_.LPTadresa) & 0xFE, dueUs);
}

void KeyLines::ownKeyDownWrite(std::int64_t dueUs) {
    ownKeyDown_ = true;
    keyDownWrite(dueUs);
    ownKeyDown_ = false;
}

void KeyLines::edgeDue(std::int64_t dueUs) {
    bus_.edgeDue(v_.LPTadresa, dueUs);
}

void KeyLines::txOn() {
    v_.Predaja = 1;
    view_.setBackColour(Control::Command1, kYellow);
    out(2);
}

void KeyLines::txOff() {
    v_.Predaja = 0;
    view_.setBackColour(Control::Command1, kMenuColour);
    out(0);
}

bool KeyLines::keyLineClosed() const {
    for (const std::int64_t since : keyDownSinceUs_) {
        if (since >= 0)
            return true;
    }
    return false;
}

std::string KeyLines::inconsistency(bool tuning, bool paddleMark) const {
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (keyDownSinceUs_[i] < 0)
            continue;
        // Words only for a fault: this runs after every tick.
        if (kBaseAddresses[i] != v_.LPTadresa)
            return "the key line of LPT" + std::to_string(i + 1) +
                   " is closed, but the port is not selected";
        if (!elementOn_ && !tuning && !paddleMark)
            return "the key line of LPT" + std::to_string(i + 1) +
                   " is closed, but no element, tuning carrier or paddle mark holds it";
    }
    return {};
}

void KeyLines::reportOnce(std::string found) {
    if (found == reportedInconsistency_)
        return;
    reportedInconsistency_ = std::move(found);
    if (!reportedInconsistency_.empty() && stateReport_)
        stateReport_("state check: " + reportedInconsistency_);
}

// A stuck key line is opened once it has been closed longer than any element the keyer times.
void KeyLines::checkKeyDownTime(std::int64_t tuneEndUs) {
    const std::int64_t now = clock_.nowUs();
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        const int address = kBaseAddresses[i];
        if (keyDownSinceUs_[i] < 0 || now - keyDownSinceUs_[i] <= kKeyDownLimitUs ||
            (address == v_.LPTadresa && now <= tuneEndUs))
            continue;
        if (address == v_.LPTadresa) {
            tone_.stop();
            out(0);
            txOff();
        } else {
            bus_.Out(address, 0);
            keyDownSinceUs_[i] = -1;
        }
        view_.notify(fill(translate("vadazu",
                                    "The key line of LPT%1 was closed for more than 2 s: it has "
                                    "been opened and the transmitter switched off."),
                          {std::to_string(i + 1)}));
    }
}

std::int64_t KeyLines::nextCheckUs(std::int64_t tuneEndUs) const {
    std::int64_t until = Clock::kNever;
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (keyDownSinceUs_[i] < 0)
            continue;
        std::int64_t limit = keyDownSinceUs_[i] + kKeyDownLimitUs;
        if (kBaseAddresses[i] == v_.LPTadresa)
            limit = std::max(limit, tuneEndUs);
        until = std::min({until, limit + 1, clock_.nowUs() + kKeyDownWakeUs});
    }
    return until;
}

void KeyLines::selectPort(int address) {
    const int left = v_.LPTadresa;
    v_.LPTadresa = address;
    v_.SPTadresa = v_.LPTadresa + 1;
    if (v_.LPTadresa != left)
        leavePort(left);
}

void KeyLines::selectNoPort() {
    selectPort(kNoPortAddress);
}

bool KeyLines::noPortSelected() const {
    return v_.LPTadresa == kNoPortAddress;
}

// Nothing controls the port left behind, so its key and PTT lines are opened at once, and the
// element in progress there ends with them. The transmitter then shows the port now selected,
// whose lines are open; text still waiting goes on at the next tick as a new transmission there.
void KeyLines::leavePort(int address) {
    ++portSelections_;
    if (bus_.Inp(address) & 3)
        bus_.Out(address, 0);
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (kBaseAddresses[i] == address)
            keyDownSinceUs_[i] = -1;
    }
    tone_.stop();
    v_.Predaja = 0;
    view_.setBackColour(Control::Command1, kMenuColour);
    v_.Pre = 0;
}

}  // namespace vadazu

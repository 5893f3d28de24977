#include "engine/Keyer.h"

#include <exception>

#include "engine/Translate.h"

namespace vadazu {

Keyer::Keyer(Clock& clock, Inbox& inbox, PortBus& bus, Tone& tone, View& view)
    : clock_(clock), inbox_(inbox), bus_(bus), tone_(tone), view_(view), loop_(clock, inbox) {
    loop_.setTick(TimerId::Timer1, [this] {
        Timer1_Timer();
        checkState();
    });
    loop_.setTick(TimerId::Timer2, [this] {
        Timer2_Timer();
        checkState();
    });
    loop_.setRest(TimerId::Timer1, [this] { return senderRestUntil(); });
    loop_.setRest(TimerId::Timer2, [this] { return paddleRestUntil(); });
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
    out(192);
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
    out(0);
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
    out(0);
    TxOff();
    Pre = 0;
    view_.notify(why + " " + translate("vadazu", "The key and PTT lines have been opened."));
}

// --- port writes and the key line's bookkeeping

void Keyer::out(int value, std::int64_t dueUs) {
    bus_.Out(LPTadresa, static_cast<std::int16_t>(value), dueUs);
    noteDataWrite(value);
}

void Keyer::noteDataWrite(int value) {
    // A key-down that neither the sender nor a tune writes is the paddle's: it takes over from a
    // repeating message.
    if ((value & 1) && !ownKeyDown_ && repeating())
        stopRepeat();
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (kBaseAddresses[i] != LPTadresa)
            continue;
        if (!(value & 1)) {
            keyDownSinceUs_[i] = -1;
        } else if (keyDownSinceUs_[i] < 0) {
            keyDownSinceUs_[i] = clock_.nowUs();
        }
    }
}

bool Keyer::keyLineClosed() const {
    for (const std::int64_t since : keyDownSinceUs_) {
        if (since >= 0)
            return true;
    }
    return false;
}

std::string Keyer::inconsistency() const {
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (keyDownSinceUs_[i] < 0)
            continue;
        // Words only for a fault: this runs after every tick.
        if (kBaseAddresses[i] != LPTadresa)
            return "the key line of LPT" + std::to_string(i + 1) +
                   " is closed, but the port is not selected";
        if (!elementOn_ && !tuning() && !(paddleKeyer_ && paddleKeyer_->keyDown()))
            return "the key line of LPT" + std::to_string(i + 1) +
                   " is closed, but no element, tuning carrier or paddle mark holds it";
    }
    return {};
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
    std::string found = inconsistency();
    if (found == reportedInconsistency_)
        return;
    reportedInconsistency_ = std::move(found);
    if (!reportedInconsistency_.empty() && stateReport_)
        stateReport_("state check: " + reportedInconsistency_);
}

// A stuck key line is opened once it has been closed longer than any element the keyer times.
void Keyer::checkKeyDownTime() {
    const std::int64_t now = clock_.nowUs();
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        const int address = kBaseAddresses[i];
        if (keyDownSinceUs_[i] < 0 || now - keyDownSinceUs_[i] <= kKeyDownLimitUs ||
            (address == LPTadresa && now <= tuneEndUs_))
            continue;
        if (address == LPTadresa) {
            tone_.stop();
            out(0);
            TxOff();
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

// --- transmitter control

void Keyer::TxOn() {
    Predaja = 1;
    view_.setBackColour(Control::Command1, kYellow);
    out(2);
}

void Keyer::TxOff() {
    Predaja = 0;
    view_.setBackColour(Control::Command1, kMenuColour);
    out(0);
}

void Keyer::Command1_Click() {
    pttHeld_ = false;
    if (Predaja == 0) {
        TxOn();
    } else if (Predaja == 1) {
        TxOff();
    }
}

void Keyer::Option_Click(int index) {
    const int left = LPTadresa;
    if (index >= 0 && index < static_cast<int>(kBaseAddresses.size())) {
        LPTadresa = kBaseAddresses[static_cast<std::size_t>(index)];
    }
    SPTadresa = LPTadresa + 1;
    if (LPTadresa != left)
        leavePort(left);
    showStatusLine();
}

namespace {
// An address no port answers at: writes go nowhere, reads give 0xFF.
constexpr int kNoPortAddress = 0;
}  // namespace

void Keyer::selectNoPort() {
    const int left = LPTadresa;
    LPTadresa = kNoPortAddress;
    SPTadresa = LPTadresa + 1;
    if (left != LPTadresa)
        leavePort(left);
    for (const Control option : {Control::Option1, Control::Option2, Control::Option3})
        view_.setChecked(option, false);
}

bool Keyer::noPortSelected() const {
    return LPTadresa == kNoPortAddress;
}

// Nothing controls the port left behind, so its key and PTT lines are opened at once, and the
// element in progress there ends with them. The transmitter then shows the port now selected,
// whose lines are open; text still waiting goes on at the next tick as a new transmission there.
void Keyer::leavePort(int address) {
    ++portSelections_;
    if (bus_.Inp(address) & 3)
        bus_.Out(address, 0);
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (kBaseAddresses[i] == address)
            keyDownSinceUs_[i] = -1;
    }
    tone_.stop();
    Predaja = 0;
    view_.setBackColour(Control::Command1, kMenuColour);
    Pre = 0;
}

}  // namespace vadazu

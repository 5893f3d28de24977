// The keyer modes on the paddle tick, and the keying settings as the keyer applies them.
#include <cmath>
#include <utility>

#include "engine/Keyer.h"
#include "engine/Translate.h"

namespace vadazu {

namespace {
// A straight key's tone has no known end: it sounds until the key-up, and never longer than
// the key line may stay closed.
constexpr std::int32_t kStraightToneMs = static_cast<std::int32_t>(kKeyDownLimitUs / 1000);
}  // namespace

void Keyer::setKeying(const KeyingSettings& settings) {
    // A keyer exists for every mode but the single poller.
    const bool newMode = settings.mode != Tastovanje.mode;
    Tastovanje = settings;
    if (newMode) {
        releasePaddleKeyer();
        paddleKeyer_ = makePaddleKeyer(settings.mode);
    }
    showSpeedToolTip();
}

// A mode changed in the middle of an element: the element ends here, and the transmitter the
// paddle had switched on goes off unless text is being sent.
void Keyer::releasePaddleKeyer() {
    if (paddleKeyer_ && paddleKeyer_->keyDown()) {
        tone_.stop();
        keyUpWrite();
    }
    if (paddlePtt_ && Pre == 0 && Predaja == 1)
        TxOff();
    paddlePtt_ = false;
}

void Keyer::runPaddleKeyer(bool contactsHeldOpen) {
    const bool both = !contactsHeldOpen && Broj == kStatusBoth;
    bool dot = both || (!contactsHeldOpen && Broj == kStatusDot);
    bool dash = both || (!contactsHeldOpen && Broj == kStatusDash);
    if (Tastovanje.swap)
        std::swap(dot, dash);
    // A transmitter already on needs no lead.
    const int leadMs = Predaja == 1 ? 0 : paddleLeadMs(Tastovanje);
    const PaddleInput in{clock_.nowUs(),
                         dot,
                         dash,
                         Pauza == 1,
                         UnitDelay,
                         weightMs(UnitDelay, Tastovanje.weight),
                         hangMs(Tastovanje, UnitDelay),
                         leadMs};
    for (const LineChanges::Change& c : paddleKeyer_->tick(in)) {
        switch (c.what) {
            case LineChange::PttOn:
                if (Predaja == 0) {
                    TxOn();
                    paddlePtt_ = true;
                }
                break;
            case LineChange::KeyDown:
                // The transmitter the TX button or the sender switched on stays theirs.
                if (Predaja == 0) {
                    TxOn();
                    paddlePtt_ = true;
                }
                keyDownWrite();
                tone_.Beep(static_cast<float>(ActiveToneFrequency),
                           c.markMs < 0 ? kStraightToneMs : c.markMs);
                break;
            case LineChange::KeyUp:
                tone_.stop();
                keyUpWrite();
                break;
            case LineChange::PttOff:
                if (paddlePtt_ && Pre == 0 && Predaja == 1)
                    TxOff();
                paddlePtt_ = false;
                break;
        }
    }
}

void Keyer::showSpeedToolTip() {
    // The speed of the dot (1200 / unit), and the PARIS speed the gaps in force give where it
    // differs: with the 4 U and 11 U gaps a word takes longer than the dot speed says.
    const int dotWpm = UnitDelay > 0 ? static_cast<int>(std::lround(1200.0 / UnitDelay)) : 0;
    const int paris = parisWpm(UnitDelay, Tastovanje.spacing);
    std::string tip = "\u2014 WPM";
    if (dotWpm > 0 && paris != dotWpm) {
        tip = fill(translate("vadazu", "%1 WPM (PARIS %2 WPM)"),
                   {std::to_string(dotWpm), std::to_string(paris)});
    } else if (dotWpm > 0) {
        tip = std::to_string(dotWpm) + " WPM";
    }
    view_.setToolTip(Control::Text1_0, fromBytes(tip));
    showStatusLine(tip);
}

void Keyer::showStatusLine() {
    showSpeedToolTip();
}

void Keyer::showStatusLine(const std::string& speed) {
    int port = 0;
    while (port < 2 && kBaseAddresses[static_cast<std::size_t>(port)] != LPTadresa)
        ++port;
    const std::string mode(paddleModeName(Tastovanje.mode));
    const std::string where = bus_.simulated(port)
                                  ? fill(translate("vadazu", "paddle %1, LPT%2 simulated"),
                                         {mode, std::to_string(port + 1)})
                                  : fill(translate("vadazu", "paddle %1, LPT%2 on %3"),
                                         {mode, std::to_string(port + 1), bus_.deviceName(port)});
    view_.setText(Control::Label7, fromBytes(speed + "\n" + where));
}

void Keyer::keyWeighted(int units) {
    const int weight = weightMs(UnitDelay, Tastovanje.weight);
    keyElement(static_cast<std::int32_t>(
        std::max<std::int64_t>(0, std::int64_t{units} * UnitDelay + weight)));
    weightCarryMs_ = weight;
}

std::int64_t Keyer::gapAfterMarkMs(std::int64_t ms) {
    const std::int64_t gap = std::max<std::int64_t>(0, ms - weightCarryMs_);
    weightCarryMs_ = 0;
    return gap;
}

// 3 U after a character (with the next element's 1 U, a gap of 4 U), or 2 U for the standard
// 3 U; a word space element keeps 3 U of silence, or 1 U for the standard 7 U word gap.
std::int64_t Keyer::afterCharacterMs() const {
    return (Tastovanje.spacing == Spacing::Standard3_7 ? 2 : 3) * std::int64_t{UnitDelay};
}

std::int64_t Keyer::wordSpaceMs() const {
    return (Tastovanje.spacing == Spacing::Standard3_7 ? 1 : 3) * std::int64_t{UnitDelay};
}

}  // namespace vadazu

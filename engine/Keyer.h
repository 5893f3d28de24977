#pragma once
// The keyer: its shared state and the handlers of the main window's controls, which hand the
// work to its parts: the key lines (KeyLines), the sender with the pattern player (Sender,
// Timer1), the paddle poller (PaddlePoller, Timer2) and the messages (Messages). Everything
// here runs on the keying thread (start-up excepted, which runs before that thread starts).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Clock.h"
#include "engine/EventLoop.h"
#include "engine/Inbox.h"
#include "engine/KeyLines.h"
#include "engine/KeyerModes.h"
#include "engine/Messages.h"
#include "engine/PaddlePoller.h"
#include "engine/PaddleSource.h"
#include "engine/PortBus.h"
#include "engine/SendBuffer.h"
#include "engine/Sender.h"
#include "engine/SettingsStore.h"
#include "engine/SpinButton.h"
#include "engine/Text.h"
#include "engine/Tone.h"
#include "engine/View.h"

namespace vadazu {

// Key codes of the key-down handler.
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF6 = 117;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyF12 = 123;
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr std::array<Control, 6> kMessageButtons{Control::Command3, Control::Command5,
                                                        Control::Command6, Control::Command7,
                                                        Control::Command8, Control::Command9};
// A typed "<" waits this long for its prosign to close before it is sent as it is.
inline constexpr std::int64_t kOpenSignWaitUs = 1'000'000;
inline constexpr int kSoundOffHz = 40000;
// The send-buffer box shows this much of the buffer's front: more would not fit its line, and
// a long paste must not cost time per character sent.
inline constexpr std::size_t kText3ShownChars = 2000;
// A key line that the keyer's own bookkeeping shows closed this long is stuck: no element the
// program times is longer than 3 x 199 ms.
inline constexpr std::int64_t kKeyDownLimitUs = 2'000'000;
// What an action or a tick run inside a tone wait may take: none starts closer to the key edge
// the wait ends with.
inline constexpr std::int64_t kActionBudgetUs = 2'000;

// How fast an arrow held down repeats, in ms.
inline constexpr int kSpeedSpinDelayMs = 5;
inline constexpr int kToneSpinDelayMs = 50;

// The speed setting and the unit: the unit in ms is 200 less the speed (140 is 60 ms).
inline constexpr int kSpeedOfUnitZero = 200;
constexpr int unitMsOfSpeed(int speed) {
    return kSpeedOfUnitZero - speed;
}
constexpr int speedOfUnitMs(int unitMs) {
    return kSpeedOfUnitZero - unitMs;
}

// The keyer state under the names the window's handlers have always used. Only Keyer and its
// parts write it; everyone else reads it through Keyer::state().
struct KeyerVariables {
    // --- the window's variables
    int Pauza = 0;        // pause: 1 holds the sender, the pattern player and the paddle
    int LPTadresa = 888;  // the selected port's data register (key and PTT lines)
    int SPTadresa = 889;  // its status register (the paddle's contacts)
    int Broj = 0;         // the status byte the paddle tick read last
    // The data byte the paddle tick read back last: kept for the record, nothing acts on it.
    int Broj1 = 0;
    int Predaja = 0;      // transmit flag behind the TX button: 1 after TxOn, 0 after TxOff
    int Prekini = 0;      // abort request: 1 from Esc until the sender has emptied the buffer
    int Pre = 0;          // the sender: 1 while a transmission is on, 0 idle
    Text char_;           // the typed character last accepted
    Text char2;           // the character being sent
    SendBuffer Text1Pri;  // the send buffer
    // Swallow flag: set by a speed change, cleared by the next typed character. It keeps its
    // turns, but changes nothing: no typed character is ever dropped.
    int Ubaci = 0;
    // Speed-changed flag: 1 from the first speed change on; it only re-arms Ubaci.
    int Promena = 0;
    int Zvuk = 1;   // side tone: 1 on, 0 off (the ZVUK button)
    Text MorzeKod;  // the sent-text line, what went on the air

    // --- module-level values
    std::string CharPattern;       // the pattern of the character on the air
    std::array<Text, 6> MessageF;  // MessageF1 ... MessageF6
    int UnitDelay = 0;             // the unit in ms
    int Speed = 0;                 // the speed box: 1 ... 200, the unit 200 less
    int ToneFrequency = 0;         // the frequency box's value
    int ActiveToneFrequency = 0;   // the side tone that sounds (kSoundOffHz while silent)
    Text OperatorName;
    Text Callsign;
    Text Qth;
    // The location as Text8 shows it: what {QTH} sends.
    Text QthShown;
    // The contest serial number of {NR}; counts up once a message with {NR+} has gone whole.
    int SerijskiBroj = 1;

    // Section "Tastovanje": the paddle's keyer mode, weighting, spacing, swap and hang time.
    KeyingSettings Tastovanje;
    // Set by a logger: PTT goes on this long before the first element; 0 leaves the station's.
    int PttLeadMs = 0;

    SpinButton SpinButton1{1, kSpeedOfUnitZero, 1, kSpeedSpinDelayMs};
    SpinButton SpinButton2{100, 2000, 100, kToneSpinDelayMs};
};

// The keyer holds its state as a private base, so that its handlers keep the state's names
// unqualified while nothing outside can write them.
class Keyer : private KeyerVariables {
  public:
    Keyer(Clock& clock, Inbox& inbox, PortBus& bus, Tone& tone, View& view);

    void setSettingsStore(SettingsStore* store) {
        settings_ = store;
        messages_.setSettingsStore(store);
    }
    // The paddle's own input (Uredjaji Rucica); none: the selected port's status register.
    void setPaddleSource(PaddleSource* source) { poller_.setSource(source); }

    // Start-up, before the keying thread runs; shut-down, on the keying thread as it stops.
    void startUp();
    void shutDown();
    // The keying thread's body: runs the event loop until a stop request, releasing the lines
    // after any error inside a handler and going on.
    void runKeyingLoop();

    EventLoop& loop() { return loop_; }
    Clock& clock() { return clock_; }
    View& view() { return view_; }

    const KeyerVariables& state() const { return *this; }

    // --- settings
    // The file as loaded: speed (Text1(0), SpinButton1, Speed, UnitDelay), frequency (Text1(1),
    // SpinButton2, ToneFrequency, and ActiveToneFrequency at start-up only), the six messages,
    // callsign and operator name, then Text8, Text5, Text7, and the serial number; then the
    // message about a damaged setting, if there is one.
    void applyLoadedSettings(const LoadedSettings& settings, LoadForm form);
    // The settings window closed, `saved` holding what its save button wrote: that is taken,
    // then the file is loaded in its form for then.
    void SettingsWindowClosed(const std::optional<SavedSettings>& saved = std::nullopt);
    void setKeying(const KeyingSettings& settings);
    // A count's save found the file further on (another instance counted): the keyer goes on
    // from `number`, never back.
    void SerialNumberTaken(int number);

    // --- what a logger sets
    void setSpeed(int speed) { SpinButton1.setValue(speed); }
    void setToneFrequency(int hz) { SpinButton2.setValue(hz); }
    // A logger's tone, heard at once unless the operator has the sound off; 0 silences the side
    // tone until the next one.
    void setLoggerTone(int hz);
    // N > 0: the first key-down of text comes N ms after PTT on; 0: the station's PTTnapred.
    void setPttLead(int ms) { PttLeadMs = ms; }
    // Called on the keying thread when the sender reaches a logger's action in the send buffer.
    void setStreamCodeHandler(std::function<void(char32_t)> handler) {
        messages_.setStreamCodeHandler(std::move(handler));
    }
    // A logger's text, appended as if pasted; the blank an ended transmission leaves behind
    // goes first, since a logger times its own spaces.
    void queueText(const Text& text);
    // A logger's speed, weight, tone or tune request for the end of the buffer, in place of
    // one it supersedes: the same kind among the requests already at the end, or a tune
    // anywhere. So requests in a row take a bounded room, however many come.
    void queueLoggerRequest(char32_t code);
    // Everything waiting is dropped: a tuning carrier ends at once, a character on the air
    // finishes, and the transmitter goes off when nothing is on the air.
    void dropQueuedText();
    // As dropQueuedText, but the character on the air ends with its element on the air, and
    // the transmitter goes off at that key-up; a PTT held by the logger is let go.
    void abortElement();
    // A tuning carrier on the air ends at once.
    void stopTune();
    // The transmitter stays on across transmissions while held; let go, it goes off when
    // nothing is on the air.
    void holdPtt(bool held);
    // A unit the speed box cannot hold (slower than its slowest): the box stays at its slowest.
    void setLoggerUnit(int unitMs);
    // Keys nothing, anywhere, until a port is selected again.
    void selectNoPort();
    bool noPortSelected() const;

    // --- transmitter control
    // The transmitter (PTT) on and off: Predaja, the TX button's colour and the PTT line.
    void TxOn();
    void TxOff();
    // The TX button: the transmitter on or off by hand.
    void Command1_Click();
    // The port buttons Option1 ... Option3 (index 0..2): LPT1 ... LPT3 keys from now on.
    void Option_Click(int index);

    // --- engine
    // The sender's 1 ms tick: takes the send buffer's next character onto the air.
    void Timer1_Timer();
    // The paddle poller's tick: reads the contacts and keys them, and runs the watchdogs.
    void Timer2_Timer();
    // The pattern player ("generate tone"): keys a character's pattern of dots, dashes and
    // blanks element by element, with its gaps.
    void GenerisiTon(std::string& pattern);
    // A tuning carrier: the key line closed with PTT for `durationMs`, or until an abort.
    void KeyDownFor(std::int32_t durationMs);
    bool tuning() const { return sender_.tuning(); }

    // --- message macros
    // Message `index` (0..5) as it enters the send buffer: macros expanded, prosigns marked,
    // and the actions its macros take at its end.
    Text expandMessage(int index);
    bool repeating() const { return messages_.repeating(); }
    // Ends a repeating message: no further repeat, and the window stops showing one.
    void stopRepeat();
    void showSerialNumber();

    // --- operator input
    // A typed character into the send buffer; Backspace takes the last one waiting back.
    void Form_KeyPress(char32_t code);
    // The keys that act at key-down: F1 ... F6 the messages, Esc the abort, PgUp and PgDn the
    // speed, F12 tune.
    void Form_KeyDown(int keyCode);
    // The message buttons (index 0..5: F1 ... F6) and their tool tips.
    void MessageButton_Click(int index);
    void MessageButton_MouseMove(int index);
    void Paste(const Text& text);
    // A text already made pastable (on the window's thread): only appended here.
    void PastePrepared(Text text);
    // ZVUK: the side tone on or off.
    void Command10_Click();
    // Pauza, the pause button: holds the sender, the pattern player and the paddle, or lets go.
    void Command2_Click();
    // The speed box (Text1(0)) and the tone box (Text1(1)) took a new value.
    void SpinButton1_Change();
    void SpinButton2_Change();
    // The spin buttons' arrows.
    void SpinButton1_SpinUp() { SpinButton1.up(); }
    void SpinButton1_SpinDown() { SpinButton1.down(); }
    void SpinButton2_SpinUp() { SpinButton2.up(); }
    void SpinButton2_SpinDown() { SpinButton2.down(); }

    // The status line: the speed, the paddle mode and whether the selected port is simulated.
    void showStatusLine();
    // PgUp and PgDn: the speed box 1 WPM faster or slower.
    void stepSpeedBox(int wpm);

    // Opens the key line and releases PTT after a fault, and tells the operator.
    void releaseAfterFault(const std::string& why);

    // Whether the keyer's own writes left a key line closed, on any port.
    bool keyLineClosed() const;

    // --- the state check
    // What contradicts itself in the keyer's bookkeeping, or nothing: a key line the keyer
    // closed is the selected port's, and an element of the sender or the single poller, a
    // tuning carrier or the paddle keyer's mark holds it.
    std::string inconsistency() const;
    // Runs after every action and tick in builds with VADAZU_CHECKS, which stateChecked() tells:
    // reports an inconsistency once, when it shows.
    void checkState();
    static bool stateChecked();
    void setStateReport(std::function<void(const std::string&)> report) {
        lines_.setStateReport(std::move(report));
    }

  private:
    // Tests reach the parts through it (tests/engine/Harness.h).
    friend struct KeyerTestAccess;

    void show(Control control, const Text& text) { view_.setText(control, text); }
    void showSpeedToolTip();
    void showStatusLine(const std::string& speed);

    Clock& clock_;
    Inbox& inbox_;
    PortBus& bus_;
    Tone& tone_;
    View& view_;
    SettingsStore* settings_ = nullptr;
    EventLoop loop_;
    // The parts, each with the state it owns; they share the KeyerVariables base. The sender is
    // given the messages before they are built, and calls them only once the keyer is.
    KeyLines lines_;
    Sender sender_;
    Messages messages_;
    PaddlePoller poller_;
};

}  // namespace vadazu

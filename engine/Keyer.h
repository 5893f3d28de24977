#pragma once
// The keyer: its state, the handlers of the main window's controls, the sender (Timer1), the
// paddle poller (Timer2) and the pattern player. Everything here runs on the keying thread
// (start-up excepted, which runs before that thread starts).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Clock.h"
#include "engine/EventLoop.h"
#include "engine/Inbox.h"
#include "engine/KeyerModes.h"
#include "engine/PaddleSource.h"
#include "engine/PaddleWatchdog.h"
#include "engine/PortBus.h"
#include "engine/SendBuffer.h"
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

// The keyer state under the names the window's handlers have always used. Only Keyer writes
// it; everyone else reads it through Keyer::state().
struct KeyerVariables {
    // --- the window's variables
    int Pauza = 0;        // pause: 1 holds the sender, the pattern player and the paddle
    int LPTadresa = 888;  // the selected port's data register (key and PTT lines)
    int SPTadresa = 889;  // its status register (the paddle's contacts)
    int Broj = 0;         // the status byte the paddle tick read last
    int Broj1 = 0;        // the data byte the paddle tick read back last
    int Predaja = 0;      // transmit flag behind the TX button: 1 after TxOn, 0 after TxOff
    int Prekini = 0;      // abort request: 1 from Esc until the sender has emptied the buffer
    int Pre = 0;          // the sender: 1 while a transmission is on, 0 idle
    Text char_;           // the typed character last accepted
    Text char2;           // the character being sent
    SendBuffer Text1Pri;  // the send buffer
    int Ubaci = 0;        // swallow flag: the typed character's turn is a dropped one (none is)
    int Promena = 0;      // speed-changed flag: 1 from the first speed change on
    int Zvuk = 1;         // side tone: 1 on, 0 off (the ZVUK button)
    Text MorzeKod;        // the sent-text line, what went on the air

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

    SpinButton SpinButton1{kMinSpeed, kMaxSpeed, kMinSpeed, kSpeedSpinDelayMs};
    SpinButton SpinButton2{kMinFrequencyHz, kMaxFrequencyHz, kMinFrequencyHz, kToneSpinDelayMs};
};

// The keyer holds its state as a private base, so that its handlers keep the state's names
// unqualified while nothing outside can write them.
class Keyer : private KeyerVariables {
  public:
    Keyer(Clock& clock, Inbox& inbox, PortBus& bus, Tone& tone, View& view);

    void setSettingsStore(SettingsStore* store) { settings_ = store; }
    // The paddle's own input (Uredjaji Rucica); none: the selected port's status register.
    void setPaddleSource(PaddleSource* source) { paddleSource_ = source; }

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
        onStreamCode_ = std::move(handler);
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
    void TxOn();
    void TxOff();
    void Command1_Click();
    void Option_Click(int index);  // 0..2: Option1 ... Option3

    // --- engine
    void Timer1_Timer();
    void Timer2_Timer();
    void GenerisiTon(std::string& pattern);
    // A tuning carrier: the key line closed with PTT for `durationMs`, or until an abort.
    void KeyDownFor(std::int32_t durationMs);
    bool tuning() const { return tuneEndUs_ >= 0; }

    // --- message macros
    // Message `index` (0..5) as it enters the send buffer: macros expanded, prosigns marked,
    // and the actions its macros take at its end.
    Text expandMessage(int index);
    bool repeating() const { return repeatIndex_ >= 0; }
    // Ends a repeating message: no further repeat, and the window stops showing one.
    void stopRepeat();
    void showSerialNumber();

    // --- operator input
    void Form_KeyPress(char32_t code);
    void Form_KeyDown(int keyCode);
    void MessageButton_Click(int index);      // 0..5: F1 ... F6
    void MessageButton_MouseMove(int index);  // 0..5
    void Paste(const Text& text);
    // A text already made pastable (on the window's thread): only appended here.
    void PastePrepared(Text text);
    void Command10_Click();
    void Command2_Click();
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
        stateReport_ = std::move(report);
    }
    // For the check's own test: a key-down written outside any element, as a faulty handler
    // would write it.
    void strayKeyDownForTest() { out(bus_.Inp(LPTadresa) | 1); }

  private:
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

    void show(Control control, const Text& text) { view_.setText(control, text); }
    void showSendBuffer();
    // `dueUs`: the edge's time on the schedule, for the record (by default: now).
    void keyDownWrite(std::int64_t dueUs = -1);
    void keyUpWrite(std::int64_t dueUs = -1);
    void keyElement(std::int32_t durationMs);
    // The transmission's schedule (scheduleUs_): the end of an element of `durationUs` that
    // starts where the schedule stands, which moves there; sleepScheduled sleeps until then.
    std::int64_t scheduleElement(std::int64_t durationUs);
    void sleepScheduled(std::int64_t ms);
    // A tick of Timer1 that goes on with a transmission: the schedule moves on one timer
    // interval per tick run since the last character, so a tick's own lateness (up to one
    // interval more) is not counted; time that passed without ticks (a pause) is.
    void scheduleFromTick();
    void waitForTone();
    void noteDataWrite(int value);
    void out(int value, std::int64_t dueUs = -1);
    void checkKeyDownTime();
    void leavePort(int address);
    void runPaddleKeyer(bool contactsHeldOpen);
    void tellPaddleStuck();
    void releasePaddleKeyer();
    // The single poller's hang time is over: the transmitter it switched on goes off.
    void endSingleHang();
    // A lead before a hand element: actions and ticks go on meanwhile.
    void waitLead(int ms);
    void showSpeedToolTip();
    void showStatusLine(const std::string& speed);
    // The sender's gaps: weighting takes from the gap after a mark what it added to the mark.
    std::int64_t gapAfterMarkMs(std::int64_t ms);
    void keyWeighted(int units);
    std::int64_t afterCharacterMs() const;
    std::int64_t wordSpaceMs() const;
    // PTT on to the first key-down: of text a logger's lead, else the station's, else one unit;
    // of a tune the same, else none.
    std::int64_t textLeadMs() const;
    std::int64_t tuneLeadMs() const;
    // Appends to the send buffer (see OperatorInput.cpp).
    void appendToBuffer(Text text, bool typed);
    bool blankBeforeEnd() const;
    static bool blank(std::u32string_view t) { return t.empty() || t == U" "; }
    bool nothingToSend() const { return blank(Text1Pri) && airRest_.empty(); }
    // A code the sender reached in the buffer: the keyer's own action, else the logger's.
    void runStreamCode(char32_t code);
    // A typed "<" at the front whose prosign may still close: the sender waits.
    bool waitingAtOpenSign();
    // Between the end and the start of a transmission: a repeating message's next turn.
    void repeatTick();
    Text messageToolTip(int index) const;
    void stepSpeed(int wpm);
    void restoreSpeed();
    // Whether Timer1's ticks would change nothing until an action comes; until when Timer2's
    // would (EventLoop::setRest).
    bool senderIdle() const;
    std::int64_t senderRestUntil() const;
    std::int64_t paddleRestUntil() const;

    Clock& clock_;
    Inbox& inbox_;
    PortBus& bus_;
    Tone& tone_;
    View& view_;
    SettingsStore* settings_ = nullptr;
    PaddleSource* paddleSource_ = nullptr;
    std::function<void(char32_t)> onStreamCode_;
    EventLoop loop_;
    // Per port: when the keyer closed its key line, else -1.
    std::array<std::int64_t, 3> keyDownSinceUs_{-1, -1, -1};
    // What is still to go on the air of the character last taken from the buffer (the J of
    // a Đ sent as DJ).
    Text airRest_;
    // A transmission has started: the sent-text line takes a blank before its first character.
    bool sentLineGap_ = false;
    // Counts the changes of port: an element keyed before one has lost its port.
    unsigned portSelections_ = 0;
    std::unique_ptr<PaddleKeyer> paddleKeyer_;  // none for the single poller
    bool paddlePtt_ = false;                    // the paddle keyer switched the transmitter on
    std::int64_t singleHangEndUs_ = 0;          // the single poller's PTT hangs until then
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
    // While a tuning carrier is meant to be on, until this time; else -1.
    std::int64_t tuneEndUs_ = -1;
    bool tuneStop_ = false;
    // A logger's abort: the pattern on the air ends after its element.
    bool cutElement_ = false;
    bool pttHeld_ = false;
    // The sender or a tune is closing the key line: any other key-down is the paddle's.
    bool ownKeyDown_ = false;
    // Since when the sender has waited at an open "<"; else -1.
    std::int64_t openSignSinceUs_ = -1;
    // The message that repeats, its pause, and when its next turn is due (-1: not yet known).
    int repeatIndex_ = -1;
    int repeatSeconds_ = 0;
    bool repeatArmed_ = false;
    std::int64_t repeatDueUs_ = -1;
    // The unit before a message's speed macro, and the unit it set; -1 when none is in force.
    int unitBeforeMacro_ = -1;
    int macroUnit_ = -1;
    PaddleWatchdog paddleWatchdog_;
    bool elementOn_ = false;
    std::function<void(const std::string&)> stateReport_;
    std::string reportedInconsistency_;
};

}  // namespace vadazu

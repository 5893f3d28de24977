#include "engine/ControlProtocol.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/Morse.h"
#include "engine/StreamCodes.h"

namespace vadazu {

namespace {

constexpr char kEsc = 27;

// The requests that follow an ESC, by cwdaemon's codes (its names in capitals), each with the
// value after the code.
enum class Request : char {
    Reset = '0',     // RESET: every value back to start-up; queued text and replies dropped
    Speed = '2',     // SPEED: 4 ... 60 WPM, in order with the text
    Tone = '3',      // TONE: 0 ... 4000 Hz, 0 silent; in order with the text
    Abort = '4',     // ABORT: the text and the element on the air end
    Exit = '5',      // EXIT: the daemon ends. Refused: only the operator ends vadazu.
    WordMode = '6',  // WORD_MODE: uninterruptible; aborts are ignored until a reset
    Weight = '7',    // WEIGHTING: -50 ... 50, 0 normal; in order with the text
    Device = '8',    // CWDEVICE: the keying device, by its name
    // PORT: move the listening UDP port. Obsolete in cwdaemon too; vadazu listens where `Mreza`
    // says, and a logger moving it would lose its own way in.
    NetworkPort = '9',
    PttState = 'a',  // PTT_STATE: 0 releases PTT, anything else holds it
    // SSB_WAY: pin 14 of the parallel port switches the SSB audio between the microphone and
    // the sound card. No port device here drives that pin (the keyer's lines are data bits 0
    // and 1; a serial port has none), and there is no SSB audio to switch.
    SsbWay = 'b',
    Tune = 'c',     // TUNE: key down 0 ... 10 s; 0 ends a tune
    TxDelay = 'd',  // TX_DELAY: the PTT lead, 0 ... 50 ms
    // BAND_SWITCH: the band's number on parallel-port pins 2, 7, 8 and 9, which are data bits
    // 0, 5, 6 and 7: bit 0 is the key line here, so writing it would key the transmitter.
    // Loggers send it on every band change, so it is taken without a word.
    BandSwitch = 'e',
    SoundSystem = 'f',  // SOUND_SYSTEM: the side-tone output, one letter
    Volume = 'g',       // VOLUME: 0 ... 100 %
    Reply = 'h',        // REPLY: "h" and the value go back once the next text has been keyed
};

// A logger's bytes as a log line shows them: control bytes and bytes beyond ASCII escaped, so
// that no terminal acts on them.
std::string printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F || b == '\\') {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

bool blank(std::u32string_view t) {
    return t.empty() || t == U" ";
}

// A whole base-10 number that takes the whole of `s`; blanks before it and a sign are allowed.
std::optional<int> requestNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    const std::optional<std::int64_t> n = vadazu::wholeNumber(s);
    if (!n)
        return std::nullopt;
    // Far beyond every limit of the protocol either way, and so refused by each.
    return static_cast<int>(std::clamp<std::int64_t>(*n, -1'000'000, 1'000'000));
}

// The send buffer's form of a logger's character, or 0 for one that is skipped.
char32_t streamCharacter(char32_t c) {
    switch (c) {
        case U'+':
            return stream::kSpeedUp;
        case U'-':
            return stream::kSpeedDown;
        case U' ':
            return U' ';
        default:
            break;
    }
    for (const stream::Sign& s : stream::kSigns) {
        if (s.shownAs == c)
            return s.code;
    }
    if (isControl(c))
        return 0;
    Text lowered(1, c);
    return CharToMorse(lowered).empty() ? 0 : c;
}

}  // namespace

ControlProtocol::ControlProtocol(Keyer& keyer, ReplySink replies, Log log)
    : keyer_(keyer),
      replies_(std::move(replies)),
      log_(std::move(log)),
      startUp_{keyer.state().SpinButton1.Value(), keyer.state().SpinButton2.Value(), 70,
               keyer.state().PttLeadMs,
               static_cast<int>(std::lround((keyer.state().Tastovanje.weight - 50) / 0.6))} {
    keyer_.setStreamCodeHandler([this](char32_t code) { streamCode(code); });
}

ControlProtocol::~ControlProtocol() {
    keyer_.setStreamCodeHandler(nullptr);
}

int ControlProtocol::unitOfWpm(int wpm) {
    return static_cast<int>(std::lround(1200.0 / std::max(wpm, 1)));
}

void ControlProtocol::log(const std::string& line) const {
    if (log_)
        log_(line);
}

void ControlProtocol::receive(std::string_view datagram, const std::string& client) {
    std::string_view request = datagram.substr(0, std::min(datagram.size(), kMaxRequestBytes));
    if (const std::size_t nul = request.find('\0'); nul != std::string_view::npos)
        request = request.substr(0, nul);
    while (!request.empty() && (request.back() == '\r' || request.back() == '\n'))
        request.remove_suffix(1);
    if (request.empty())
        return;
    if (request.front() == kEsc) {
        if (request.size() < 2) {
            log("control port: an escape without a code, ignored");
            return;
        }
        escape(request[1], request.substr(2), client);
    } else {
        text(request, client);
    }
}

// --- text

void ControlProtocol::text(std::string_view request, const std::string& client) {
    std::optional<std::string> caretReply;
    if (const std::size_t caret = request.find('^'); caret != std::string_view::npos) {
        request = request.substr(0, caret);
        // Nothing to key, nothing to answer.
        if (request.empty())
            return;
        caretReply = std::string(request) + "\r\n";
    }
    Text out;
    for (const char32_t c : fromBytes(request)) {
        if (c == U'~') {
            ++halfSpaces_;
            continue;
        }
        const char32_t s = streamCharacter(c);
        if (s == 0)
            continue;
        out.push_back(s);
        // A half space follows the character after the "~".
        if (s != stream::kSpeedUp && s != stream::kSpeedDown) {
            out.append(static_cast<std::size_t>(std::min(halfSpaces_, 8)), stream::kHalfSpace);
            halfSpaces_ = 0;
        }
    }
    const bool complete = append(out);
    // One line per episode: it ends once the buffer has drained to half its bound.
    if (!complete && !dropping_) {
        dropping_ = true;
        log("control port: the send buffer is full; text is dropped");
    } else if (complete && keyer_.state().Text1Pri.size() < kNetworkTextLimit / 2) {
        dropping_ = false;
    }
    if (caretReply)
        armReply(client, *caretReply);
    const auto armed = std::find_if(armedH_.begin(), armedH_.end(),
                                    [&](const ArmedH& h) { return h.client == client; });
    if (armed != armedH_.end()) {
        const std::string reply = "h" + armed->text + "\r\n";
        armedH_.erase(armed);
        armReply(client, reply);
    }
}

bool ControlProtocol::append(const Text& text) {
    const std::size_t size = keyer_.state().Text1Pri.size();
    const std::size_t room = size < kNetworkTextLimit ? kNetworkTextLimit - size : 0;
    const std::size_t taken = std::min(room, text.size());
    keyer_.queueText(text.substr(0, taken));
    droppedCharacters_ += text.size() - taken;
    // The sender takes it now, not at its next 1 ms tick.
    if (taken > 0)
        keyer_.loop().tickSoon(TimerId::Timer1);
    return taken == text.size();
}

void ControlProtocol::armReply(const std::string& client, std::string reply) {
    if (pending_.size() >= kMaxPendingReplies)
        return;
    const std::uint32_t id = nextReplyId_;
    if (!append(Text(1, stream::kReply + id)))
        return;
    nextReplyId_ = (nextReplyId_ + 1) % stream::kReplyIds;
    pending_.push_back({id, client, std::move(reply)});
}

// --- actions reached in the send buffer

void ControlProtocol::streamCode(char32_t code) {
    if (code == stream::kSpeedUp) {
        speedStep(2);
    } else if (code == stream::kSpeedDown) {
        speedStep(-2);
    } else if (stream::loggerKind(code) != 0) {
        apply(code);
    } else if (code == stream::kHalfSpace) {
        keyer_.loop().sleepMs(2 * std::int64_t{keyer_.state().UnitDelay});
    } else if (code >= stream::kReply) {
        const std::uint32_t id = code - stream::kReply;
        const auto due = std::find_if(pending_.begin(), pending_.end(),
                                      [id](const PendingReply& r) { return r.id == id; });
        if (due == pending_.end())
            return;
        // Replies before this one lost their text to an abort.
        const PendingReply reply = *due;
        pending_.erase(pending_.begin(), due + 1);
        if (replies_)
            replies_(reply.client, reply.text);
    }
}

// A run of steps is clamped as a whole: "++--" at the fastest speed stays there.
void ControlProtocol::speedStep(int wpm) {
    if (!inSpeedRun_) {
        runStartWpm_ = currentWpm();
        runSteps_ = 0;
    }
    runSteps_ += wpm;
    setWpm(runStartWpm_ + runSteps_);
    const SendBuffer& rest = keyer_.state().Text1Pri;
    inSpeedRun_ =
        !rest.empty() && (rest.front() == stream::kSpeedUp || rest.front() == stream::kSpeedDown);
}

void ControlProtocol::inOrder(char32_t code) {
    const KeyerVariables& s = keyer_.state();
    if (s.Pre == 0 && blank(s.Text1Pri))
        apply(code);
    else
        keyer_.queueLoggerRequest(code);
}

void ControlProtocol::apply(char32_t code) {
    if (code >= stream::kLoggerTune && code < stream::kLoggerTune + stream::kLoggerTuneIds) {
        // A tune request replaced by a later one keys nothing.
        if (code - stream::kLoggerTune == tuneId_ % stream::kLoggerTuneIds && tuneSeconds_ > 0) {
            const int seconds = tuneSeconds_;
            tuneSeconds_ = 0;
            keyer_.KeyDownFor(seconds * 1000);
        }
    } else if (code >= stream::kLoggerTone) {
        setTone(static_cast<int>(code - stream::kLoggerTone));
    } else if (code >= stream::kLoggerWeight) {
        setWeight(static_cast<int>(code - stream::kLoggerWeight) - stream::kLoggerWeightBias);
    } else if (code >= stream::kLoggerWpm) {
        setWpm(static_cast<int>(code - stream::kLoggerWpm));
    }
}

// A new request replaces the one waiting and ends the one on the air: no more than its own
// seconds of carrier follow it. 0 only ends the one on the air.
void ControlProtocol::tune(int seconds) {
    keyer_.stopTune();
    if (seconds == 0)
        return;
    tuneId_ = (tuneId_ + 1) % stream::kLoggerTuneIds;
    tuneSeconds_ = seconds;
    keyer_.queueLoggerRequest(stream::kLoggerTune + tuneId_);
    keyer_.loop().tickSoon(TimerId::Timer1);
}

// --- escapes

void ControlProtocol::escape(char code, std::string_view value, const std::string& client) {
    const std::optional<int> number = requestNumber(value);
    const auto bad = [&](const char* what) {
        log(std::string("control port: ") + what + " \"" + printable(value) + "\" ignored");
    };
    switch (static_cast<Request>(code)) {
        case Request::Reset:
            reset();
            break;
        case Request::Speed:
            if (number && *number >= kMinNetworkWpm && *number <= kMaxNetworkWpm)
                inOrder(stream::kLoggerWpm + static_cast<char32_t>(*number));
            else
                bad("speed");
            break;
        case Request::Tone:
            if (number && *number >= 0 && *number <= stream::kMaxLoggerToneHz)
                inOrder(stream::kLoggerTone + static_cast<char32_t>(*number));
            else
                bad("tone");
            break;
        case Request::Abort:
            if (wordMode_)
                log("control port: abort ignored in word mode");
            else
                abort();
            break;
        case Request::Exit:
            log("control port: a request to exit refused");
            break;
        case Request::WordMode:
            wordMode_ = true;
            break;
        case Request::Weight:
            if (number && *number >= -stream::kLoggerWeightBias &&
                *number <= stream::kLoggerWeightBias) {
                inOrder(stream::kLoggerWeight +
                        static_cast<char32_t>(*number + stream::kLoggerWeightBias));
            } else {
                bad("weight");
            }
            break;
        case Request::Device:
            selectDevice(value);
            break;
        case Request::PttState:
            // Any value but 0 holds the transmitter on, as cwdaemon takes it.
            if (number) {
                keyer_.holdPtt(*number != 0);
            } else {
                bad("PTT");
            }
            break;
        case Request::Tune:
            if (number && *number >= 0 && *number <= stream::kMaxTuneSeconds)
                tune(*number);
            else
                bad("tune time");
            break;
        case Request::TxDelay:
            if (number && *number >= 0)
                keyer_.setPttLead(std::min(*number, 50));
            else
                bad("PTT lead");
            break;
        case Request::SoundSystem: {
            const char* output = nullptr;
            if (value == "s" || value == "p" || value == "a")
                output = "soundcard";
            else if (value == "c")
                output = "pcspeaker";
            else if (value == "n")
                output = "off";
            if (!output)
                bad("sound system");
            else if (onSoundSystem)
                onSoundSystem(output);
            break;
        }
        case Request::Volume:
            if (number && *number >= 0 && *number <= 100) {
                volume_ = *number;
                log("control port: volume " + std::to_string(volume_) + " stored");
            } else {
                bad("volume");
            }
            break;
        case Request::Reply: {
            const auto armed = std::find_if(armedH_.begin(), armedH_.end(),
                                            [&](const ArmedH& h) { return h.client == client; });
            if (armed != armedH_.end())
                armedH_.erase(armed);
            if (armedH_.size() >= kMaxArmedClients)
                armedH_.pop_front();
            armedH_.push_back({client, std::string(value)});
            break;
        }
        case Request::NetworkPort:
        case Request::SsbWay:
        case Request::BandSwitch:
            break;
        default:
            log(std::string("control port: unknown escape code ") +
                std::to_string(static_cast<unsigned char>(code)) + " ignored");
            break;
    }
}

void ControlProtocol::dropQueuedText() {
    keyer_.dropQueuedText();
    halfSpaces_ = 0;
}

void ControlProtocol::abort() {
    keyer_.abortElement();
    halfSpaces_ = 0;
    inSpeedRun_ = false;
    tuneSeconds_ = 0;
    std::vector<std::string> told;
    const auto tell = [&](const std::string& client) {
        if (std::find(told.begin(), told.end(), client) != told.end())
            return;
        told.push_back(client);
        if (replies_)
            replies_(client, "break\r\n");
    };
    for (const PendingReply& r : pending_)
        tell(r.client);
    for (const ArmedH& h : armedH_)
        tell(h.client);
    pending_.clear();
    armedH_.clear();
}

void ControlProtocol::reset() {
    dropQueuedText();
    keyer_.holdPtt(false);
    pending_.clear();
    armedH_.clear();
    inSpeedRun_ = false;
    tuneSeconds_ = 0;
    if (keyer_.noPortSelected() && portBeforeNull_ >= 0)
        selectPort(portBeforeNull_);
    portBeforeNull_ = -1;
    wordMode_ = false;
    muted_ = false;
    keyer_.setSpeed(startUp_.speed);
    wpmUnit_ = -1;
    setTone(startUp_.toneHz);
    volume_ = startUp_.volume;
    keyer_.setPttLead(startUp_.pttLeadMs);
    setWeight(startUp_.weight);
}

// The logger's weight, -50 ... 50 with 0 normal, is the station's Tezina 20 ... 80 with 50, as
// cwdaemon scales it for libcw.
void ControlProtocol::setWeight(int weight) {
    weight_ = weight;
    KeyingSettings keying = keyer_.state().Tastovanje;
    keying.weight = static_cast<int>(std::lround(50 + weight * 0.6));
    keyer_.setKeying(keying);
}

// A unit slower than the speed box's slowest (below 7 WPM) is the keyer's alone: the box shows
// its slowest meanwhile.
void ControlProtocol::setWpm(int wpm) {
    wpm = std::clamp(wpm, kMinNetworkWpm, kMaxNetworkWpm);
    const int unit = unitOfWpm(wpm);
    const int slowest = unitMsOfSpeed(keyer_.state().SpinButton1.Min);
    if (unit > slowest)
        keyer_.setLoggerUnit(unit);
    else
        keyer_.setSpeed(speedOfUnitMs(unit));
    wpm_ = wpm;
    wpmUnit_ = keyer_.state().UnitDelay;
}

int ControlProtocol::currentWpm() const {
    const int unit = keyer_.state().UnitDelay;
    if (wpmUnit_ >= 0 && wpmUnit_ == unit)
        return wpm_;
    if (unit <= 0)
        return kMaxNetworkWpm;
    return static_cast<int>(std::lround(1200.0 / unit));
}

void ControlProtocol::setTone(int hz) {
    muted_ = hz == 0;
    keyer_.setLoggerTone(hz);
}

void ControlProtocol::selectPort(int index) {
    keyer_.Option_Click(index);
    keyer_.view().setChecked(static_cast<Control>(static_cast<int>(Control::Option1) + index),
                             true);
}

// A name no port has keys nothing, as cwdaemon's null device, until a port is chosen again.
void ControlProtocol::selectDevice(std::string_view name) {
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    for (std::size_t i = 0; i < devices_.size() && !name.empty() && name != "null"; ++i) {
        const std::string& device = devices_[i];
        const std::size_t colon = device.find(':');
        const std::string path = colon == std::string::npos ? device : device.substr(colon + 1);
        const std::size_t slash = path.rfind('/');
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name == device || name == path || name == base) {
            selectPort(static_cast<int>(i));
            portBeforeNull_ = -1;
            return;
        }
    }
    if (!keyer_.noPortSelected()) {
        const auto& bases = kBaseAddresses;
        const auto at = std::find(bases.begin(), bases.end(), keyer_.state().LPTadresa);
        portBeforeNull_ = at == bases.end() ? 0 : static_cast<int>(at - bases.begin());
    }
    keyer_.selectNoPort();
    if (name != "null")
        log("control port: no port has the device \"" + printable(name) + "\"; keying nothing");
}

}  // namespace vadazu

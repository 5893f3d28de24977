#pragma once
// A logger's control of the keyer: cwdaemon's protocol of text and escape requests, one
// datagram each. Runs on the keying thread, fed by whoever receives the datagrams; replies
// go out through a function, addressed to the opaque client the request came from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Keyer.h"

namespace vadazu {

// A request is at most this long; the rest of a longer datagram is dropped.
inline constexpr std::size_t kMaxRequestBytes = 256;
// Text from the network is taken only while the send buffer holds fewer characters than this;
// beyond, it is dropped and counted, so a flood cannot grow the buffer without bound.
inline constexpr std::size_t kNetworkTextLimit = 4096;
// Replies waiting for their text to be keyed; more are dropped.
inline constexpr std::size_t kMaxPendingReplies = 64;
// Clients with an "ESC h" waiting for their next text, at most; the oldest goes first.
inline constexpr std::size_t kMaxArmedClients = 16;

inline constexpr int kMinNetworkWpm = 4;
inline constexpr int kMaxNetworkWpm = 60;

class ControlProtocol {
  public:
    using ReplySink = std::function<void(const std::string& client, const std::string& reply)>;
    using Log = std::function<void(const std::string& line)>;

    // Takes the keyer's values of now as the start-up values that a reset restores, and
    // becomes the keyer's handler of the actions in its send buffer.
    ControlProtocol(Keyer& keyer, ReplySink replies, Log log = {});
    ~ControlProtocol();
    ControlProtocol(const ControlProtocol&) = delete;
    ControlProtocol& operator=(const ControlProtocol&) = delete;

    // One datagram from `client`.
    void receive(std::string_view datagram, const std::string& client);

    // The devices of LPT1 ... LPT3, for a logger's device selection.
    void setPortDevices(const std::array<std::string, 3>& devices) { devices_ = devices; }
    // Asked to change the side-tone output: "soundcard", "pcspeaker" or "off".
    std::function<void(const std::string& output)> onSoundSystem;

    // The unit in ms of a speed in WPM.
    static int unitOfWpm(int wpm);

    std::uint64_t droppedCharacters() const { return droppedCharacters_; }
    int weight() const { return weight_; }
    int volume() const { return volume_; }
    bool wordMode() const { return wordMode_; }

  private:
    struct PendingReply {
        std::uint32_t id;
        std::string client;
        std::string text;
    };
    struct Values {
        int speed;
        int toneHz;
        int volume;
        int pttLeadMs;
        int weight;
    };

    struct ArmedH {
        std::string client;
        std::string text;
    };

    void text(std::string_view request, const std::string& client);
    void escape(char code, std::string_view value, const std::string& client);
    void streamCode(char32_t code);
    void speedStep(int wpm);
    // A setting in order with the text: at once when nothing is queued, else when reached.
    void inOrder(char32_t code);
    void apply(char32_t code);
    void tune(int seconds);
    void setWeight(int weight);
    // Appends to the send buffer while it has room; false when something was dropped.
    bool append(const Text& text);
    void armReply(const std::string& client, std::string reply);
    void dropQueuedText();
    void abort();
    void reset();
    void setWpm(int wpm);
    int currentWpm() const;
    void setTone(int hz);
    void selectDevice(std::string_view name);
    void selectPort(int index);
    void log(const std::string& line) const;

    Keyer& keyer_;
    ReplySink replies_;
    Log log_;
    Values startUp_;
    std::array<std::string, 3> devices_;
    std::deque<PendingReply> pending_;
    std::uint32_t nextReplyId_ = 0;
    std::deque<ArmedH> armedH_;
    // The latest tune request: only it is keyed when its code is reached.
    std::uint32_t tuneId_ = 0;
    int tuneSeconds_ = 0;
    // A run of speed steps adds up before it is clamped: its start and its sum so far.
    bool inSpeedRun_ = false;
    int runStartWpm_ = 0;
    int runSteps_ = 0;
    // The port selected before a logger chose the null device: ESC 0 goes back to it.
    int portBeforeNull_ = -1;
    int halfSpaces_ = 0;  // "~" seen, waiting for the character it follows
    bool wordMode_ = false;
    bool muted_ = false;
    bool dropping_ = false;
    int wpm_ = 0;
    int wpmUnit_ = -1;  // the unit wpm_ was set as; another unit means the operator moved it
    int weight_ = 0;
    int volume_ = 70;
    std::uint64_t droppedCharacters_ = 0;
};

}  // namespace vadazu

#pragma once
// The logger control port: a UDP socket on a thread of its own. It takes datagrams from the
// sources it may obey and hands them on (the program posts them to the keying thread), and it
// sends the replies queued from any thread. The keying thread never waits for it.
#include <pthread.h>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vadazu {

// Datagrams handed on and not yet taken by the keying thread: past this many, datagrams are
// dropped and counted. An abort or a reset may go this many beyond, so it gets through a flood.
inline constexpr int kMaxWaitingDatagrams = 256;
inline constexpr int kWaitingForAborts = 16;
// The port's work as a whole: requests of any kind handed on per second, after a burst of
// kRequestBurst; beyond, they are dropped. Aborts and resets have a small allowance of their own.
inline constexpr int kRequestsPerSecond = 250;
inline constexpr int kRequestBurst = 256;
inline constexpr int kAbortsPerSecond = 20;
// A sender within this many requests a second (after a burst of kLightBurst) is a logger at
// work, not a flood: its requests have an allowance of kLightPerSecond beside the others', so a
// flood from other senders does not starve it.
inline constexpr int kLightClientPerSecond = 50;
inline constexpr int kLightBurst = 64;
inline constexpr int kLightPerSecond = 100;
// Senders told apart, at most; beyond, the one heard from longest ago is forgotten.
inline constexpr std::size_t kClientsTracked = 64;
// Replies waiting to be sent, at most.
inline constexpr std::size_t kMaxWaitingReplies = 256;
// The socket's thread waits at the lowest real-time priority where the system allows it, so that
// a logger's datagram wakes it at once whatever else runs, and works at normal priority. More
// than this many datagrams read in one go, or any dropped, is a flood: it waits at normal
// priority until a second has passed without one.
inline constexpr int kRealtimeBatch = 32;

class ControlSocket {
  public:
    // Runs on the socket's thread with a datagram and its opaque sender, to which replies go.
    using Deliver = std::function<void(std::string datagram, std::string client)>;
    // A line for standard error, from the socket's thread.
    using Log = std::function<void(const std::string& line)>;

    // `listen` is ADDRESS:PORT ("127.0.0.1:6789", "[::1]:6789"). Any address but loopback needs
    // `allowed`, a comma-separated list of source addresses; datagrams from other sources are
    // dropped and counted. Null with `message` saying which address failed and why.
    // A flood is said once per episode through `log`.
    static std::unique_ptr<ControlSocket> open(const std::string& listen,
                                               const std::string& allowed, Deliver deliver,
                                               std::string& message, Log log = {});
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // From any thread; the socket's thread sends it.
    void reply(const std::string& client, const std::string& text);
    // The keying thread has taken one datagram that was handed on.
    void taken() { waiting_.fetch_sub(1); }

    std::uint16_t port() const { return port_; }
    std::uint64_t droppedSources() const { return droppedSources_.load(); }
    std::uint64_t droppedFlood() const { return droppedFlood_.load(); }
    // Whether the socket's thread runs at real-time priority now.
    bool realtime() const;
    // The socket's thread waits on the CPU `cpu` names (the keying thread's, -1 for none) where
    // it can; `cpu` outlives the socket.
    void follow(const std::atomic<int>& cpu);

    struct Source;

  private:
    // Requests a second, refilled with time, spent one per request handed on.
    struct Allowance {
        double perSecond;
        double most;
        double left;
        std::int64_t atNs = 0;
        bool take(std::int64_t nowNs);
    };

    ControlSocket(int fd, int wakeFd, std::uint16_t port, std::shared_ptr<const Source> allowed,
                  Deliver deliver, Log log);
    void run();
    void receiveAll();
    void sendReplies();
    // Whether the request may be handed on; a drop is counted, and said once per episode.
    bool admit(const char* client, std::size_t clientLength, bool abort, std::int64_t nowNs);
    Allowance& allowanceOf(const char* client, std::size_t clientLength, std::int64_t nowNs);
    // Real-time priority while the port keeps up; normal priority through a flood.
    void setRealtime(bool on);
    void flooding(std::int64_t nowNs);

    int fd_;
    int wakeFd_;
    std::uint16_t port_;
    std::shared_ptr<const Source> allowed_;
    Deliver deliver_;
    Log log_;
    // Touched by the socket's thread alone.
    Allowance requests_{kRequestsPerSecond, kRequestBurst, kRequestBurst};
    Allowance aborts_{kAbortsPerSecond, kAbortsPerSecond, kAbortsPerSecond};
    Allowance light_{kLightPerSecond, kLightPerSecond, kLightPerSecond};
    std::vector<std::pair<std::string, Allowance>> clients_;
    bool flooded_ = false;
    std::int64_t lastDropNs_ = 0;
    bool mayRealtime_ = false;
    bool realtime_ = false;
    std::int64_t lastFloodNs_ = 0;
    std::atomic<const std::atomic<int>*> follow_{nullptr};
    std::mutex mutex_;
    std::deque<std::pair<std::string, std::string>> replies_;
    std::atomic<int> waiting_{0};
    std::atomic<std::uint64_t> droppedSources_{0};
    std::atomic<std::uint64_t> droppedFlood_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    pthread_t handle_{};
};

}  // namespace vadazu

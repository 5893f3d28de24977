// Logger control latency: from a datagram leaving the logger to the first key-down, for vadazu
// (its control socket, protocol and keying thread, in this process) and for cwdaemon (Debian's,
// keying a serial device that an LD_PRELOAD shim fakes and stamps), in the same run; and
// vadazu's again while other senders flood its port, with its element lengths, the keying
// thread's time and the process's peak memory meanwhile.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProgramCost.h"
#include "bench/Spawn.h"
#include "bench/Stats.h"
#include "bench/ThreadClock.h"
#include "engine/ControlProtocol.h"
#include "engine/KeyingThread.h"
#include "platform/ControlSocket.h"
#include "platform/LinuxClock.h"

namespace vadazu::bench {
namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// At PARIS timing a unit is 1200 / WPM ms, so 1200 / 60 = 20; kUnitMs has to follow any change of
// kWpm.
constexpr int kWpm = 60;  // unit 20 ms: each sample is short
constexpr int kUnitMs = 20;
// What the sender keys before a logger's text by design, its PTT lead: the unit of silence the
// pattern player waits before every element (ESC d is 0 here).
constexpr int kLeadUnits = 1;
// Flooding senders, each looping requests with no pause.
constexpr int kFloodSenders = 8;

// Every latency here is a difference against this clock, including those from the shim's stamps,
// which therefore have to be monotonic nanoseconds too.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
        .count();
}

class Udp {
  public:
    Udp() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Udp() { ::close(fd_); }
    // The time just before the datagram went.
    std::int64_t send(int port, const std::string& d) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::int64_t t = nowNs();
        (void)::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return t;
    }

  private:
    int fd_;
};

// Key-down and PTT-on times of the keyer's port writes, on the monotonic clock.
class EdgeStamps : public WriteRecorder {
  public:
    // Bit value 1 is the key and 2 the PTT. Comparing with the last value keeps only changes, so
    // writes of 0, 2, 3, 2, 0 stamp one PTT-on, one key-down and one key-up, in that order.
    void recordWrite(std::int64_t, int, int value) override {
        // Stamped before the lock, so that waiting for a reader of the vectors is not counted as
        // keying delay.
        const std::int64_t t = nowNs();
        std::lock_guard lock(mutex_);
        if ((value & 2) && !(last_ & 2))
            ptt_.push_back(t);
        if ((value & 1) && !(last_ & 1))
            key_.push_back(t);
        if (!(value & 1) && (last_ & 1))
            up_.push_back(t);
        last_ = value;
        cv_.notify_all();
    }
    // The first key-down after `count` of them, within `within`.
    std::optional<std::pair<std::int64_t, std::int64_t>> next(std::size_t count,
                                                              std::chrono::milliseconds within) {
        std::unique_lock lock(mutex_);
        // The size is tested, not the notification, so a key-down that came between the send and
        // this call is found at once.
        if (!cv_.wait_for(lock, within, [&] { return key_.size() > count; }))
            return std::nullopt;
        // The transmitter goes off between samples, so the latest PTT-on is the one that led to
        // this key-down; 0 stands for none seen.
        return std::pair{key_[count], ptt_.empty() ? 0 : ptt_.back()};
    }
    std::size_t keyDowns() {
        std::lock_guard lock(mutex_);
        return key_.size();
    }
    // Each element's length less `nominalUs`.
    std::vector<double> lengthErrorsUs(double nominalUs) {
        std::lock_guard lock(mutex_);
        std::vector<double> out;
        // Downs and ups pair by index. An element still held has no key-up yet and is left out:
        // three downs and two ups give two errors.
        for (std::size_t i = 0; i < key_.size() && i < up_.size(); ++i)
            out.push_back(std::abs(static_cast<double>(up_[i] - key_[i]) / 1000.0 - nominalUs));
        return out;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::int64_t> key_, ptt_, up_;
    int last_ = 0;
};

// Waits a random part of a millisecond on top of `base`, so that the samples fall at every
// phase of the keyer's 1 ms timer.
void pause(std::mt19937& gen, std::chrono::milliseconds base) {
    std::uniform_int_distribution<int> us(0, 999);
    std::this_thread::sleep_for(base + std::chrono::microseconds(us(gen)));
}

// The first four vectors grow together, one entry for each sample kept, so the same index means
// the same text in all of them. lengthErrorUs has an entry for each finished element instead, the
// warm-up's included.
struct Samples {
    std::vector<double> keyUs;
    std::vector<double> pttUs;
    // The hops on the way: the socket's thread hands the datagram on, the keying thread takes it.
    std::vector<double> handedUs;
    std::vector<double> takenUs;
    std::vector<double> lengthErrorUs;
    double keyingCpuMsPerS = 0;
    double peakMb = 0;
    std::uint64_t dropped = 0;
};

// VmHWM is the process's highest resident memory since it started, in kB. A later call therefore
// still includes whatever earlier runs needed.
double peakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

// Senders that loop requests at the port as fast as they go, each from a socket of its own.
class Flood {
  public:
    Flood(int port, int senders) {
        for (int i = 0; i < senders; ++i) {
            threads_.emplace_back([this, port, i] {
                Udp udp;
                // The escapes are split from the digits because a hex escape takes every hex digit
                // after it: "\x1b9" would be one character, not ESC and 9.
                const std::string requests[] = {
                    "\x1b"
                    "9",
                    "\x1b"
                    "2" +
                        std::to_string(kWpm),
                    "\x1b"
                    "h" +
                        std::to_string(i),
                    "\x1b"
                    "3 700"};
                // Relaxed is enough: the flag tells the loop to end and guards no other data.
                for (std::size_t n = 0; !stop_.load(std::memory_order_relaxed); ++n)
                    udp.send(port, requests[n % std::size(requests)]);
            });
        }
    }
    // The threads use stop_ through this, so they have to be joined before the members go;
    // destroying a joinable std::thread would also end the program.
    ~Flood() {
        stop_.store(true);
        for (auto& t : threads_)
            t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Builds the keyer with its control socket in this process and sends it "e", one dot, samples + 1
// times, waiting for the key-down after each. The stamps along the way come from three threads:
// the sender here, the socket's thread and the keying thread. Flood senders, if wanted, start
// after the speed is set.
Samples measureVadazu(int samples, int floodSenders) {
    LinuxClock clock(true);
    Inbox inbox;
    auto paddle = std::make_shared<VirtualPaddle>();
    PortBus bus(clock, paddle);
    EdgeStamps stamps;
    bus.setRecorder(&stamps);
    Tone tone(clock, nullptr);
    NullView view;
    Keyer keyer(clock, inbox, bus, tone, view);
    keyer.startUp();
    KeyingThread thread(keyer, inbox);
    // Declared before protocol, whose reply callback uses it; it is filled only by open() below,
    // so nothing may reply until then.
    std::unique_ptr<ControlSocket> socket;
    ControlProtocol protocol(
        keyer, [&](const std::string& c, const std::string& r) { socket->reply(c, r); });
    std::string message;
    // Stamped for the measured text alone, not for the flood's requests.
    std::atomic<std::int64_t> handedNs{0};
    std::atomic<std::int64_t> takenNs{0};
    socket = ControlSocket::open(
        "127.0.0.1:0", "",
        [&](std::string d, std::string c) {
            // A flood request starts with ESC, so a datagram of just 'e' can only be the measured
            // text.
            const bool measured = d.size() == 1 && d[0] == 'e';
            if (measured)
                handedNs.store(nowNs());
            // The strings are moved into the task because it runs on the keying thread, possibly
            // after this callback has returned.
            thread.post([&, measured, d = std::move(d), c = std::move(c)](Keyer&) {
                if (measured)
                    takenNs.store(nowNs());
                socket->taken();
                protocol.receive(d, c);
            });
        },
        message);
    if (!socket) {
        std::fprintf(stderr, "bench: %s\n", message.c_str());
        std::exit(1);
    }
    socket->follow(clock.keyingCpu());
    thread.start();
    // The id has to be taken on the keying thread itself. Waiting for it also proves that the
    // thread runs its tasks before any sample is taken.
    std::promise<ThreadId> keyingId;
    thread.post([&](Keyer&) { keyingId.set_value(ThreadId::current()); });
    const ThreadId keying = keyingId.get_future().get();
    Udp udp;
    udp.send(socket->port(),
             "\x1b"
             "2" +
                 std::to_string(kWpm));
    std::this_thread::sleep_for(50ms);
    std::unique_ptr<Flood> flood;
    if (floodSenders > 0)
        flood = std::make_unique<Flood>(socket->port(), floodSenders);
    const double cpuBefore = threadCpuSeconds(keying);
    const auto start = Steady::now();
    std::mt19937 gen(1);
    Samples s;
    for (int i = 0; i < samples + 1; ++i) {
        // Counted before the send, so the key-down that next() finds at this index is a new one.
        const std::size_t before = stamps.keyDowns();
        const std::int64_t sent = udp.send(socket->port(), "e");
        // Under a flood the kernel drops datagrams the socket's thread could not read in time.
        const auto edge = stamps.next(before, floodSenders > 0 ? 200ms : 1000ms);
        // "e" ends with the transmitter off well within this.
        pause(gen, 120ms);
        // A text without a key-down in time leaves no sample, so keyUs may hold fewer than samples
        // entries; main prints both numbers for the flooded run.
        if (!edge || i == 0)  // the first one warms up
            continue;
        s.keyUs.push_back(static_cast<double>(edge->first - sent) / 1000.0);
        s.pttUs.push_back(static_cast<double>(edge->second - sent) / 1000.0);
        // Both stamps still belong to this text, as the next 'e' goes out only on the next pass.
        s.handedUs.push_back(static_cast<double>(handedNs.load() - sent) / 1000.0);
        s.takenUs.push_back(static_cast<double>(takenNs.load() - sent) / 1000.0);
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    s.keyingCpuMsPerS = (threadCpuSeconds(keying) - cpuBefore) * 1000.0 / seconds;
    flood.reset();
    s.lengthErrorUs = stamps.lengthErrorsUs(kUnitMs * 1000.0);
    s.dropped = socket->droppedFlood();
    s.peakMb = peakRssMb();
    // Posted tasks use the socket and the protocol, so the keying thread stops before the socket
    // is destroyed.
    thread.stop();
    socket.reset();
    return s;
}

// Starts cwdaemon with the shim preloaded, measures its idle cost over 5 s, then sends it the same
// "e" texts. The shim leaves its stamps as numbers in a log file, and they are read back from
// there. The result is empty when the program does not start or no text gives a stamp; idle may be
// filled even then.
std::optional<std::vector<double>> measureCwdaemon(const std::string& cwdaemon,
                                                   const std::string& shim, int samples,
                                                   ProcessCost& idle) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("vadazu-shim-" + std::to_string(::getpid()));
    std::filesystem::remove(log);
    // Process 12345 gets port 17134, within 16789 to 17788, so two runs at once seldom collide.
    const int port = 16789 + ::getpid() % 1000;
    std::vector<std::string> args{
        cwdaemon, "-n", "-d", "ttyVADAZU0",         "-p", std::to_string(port),
        "-x",     "n",  "-s", std::to_string(kWpm), "-y", "n"};
    const pid_t pid = spawnQuiet(args, {"LD_PRELOAD=" + shim, "VADAZU_SHIM_LOG=" + log.string()});
    if (pid < 0)
        return std::nullopt;
    std::this_thread::sleep_for(500ms);  // to bind its port
    idle = measureProcess(pid, 5.0);

    const auto stampsSoFar = [&] {
        std::vector<std::int64_t> out;
        std::ifstream in(log);
        for (long long v = 0; in >> v;)
            out.push_back(v);
        return out;
    };
    Udp udp;
    std::mt19937 gen(1);
    std::vector<double> latencies;
    for (int i = 0; i < samples + 1; ++i) {
        const std::size_t before = stampsSoFar().size();
        const std::int64_t sent = udp.send(port, "e");
        std::vector<std::int64_t> now;
        const auto until = Steady::now() + 1s;
        // Looking only every 5 ms costs no accuracy, since the latency comes from the shim's stamp
        // and not from when it is found.
        do {
            std::this_thread::sleep_for(5ms);
            now = stampsSoFar();
        } while (now.size() <= before && Steady::now() < until);
        pause(gen, 120ms);
        if (now.size() > before && i > 0)
            latencies.push_back(static_cast<double>(now[before] - sent) / 1000.0);
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove(log);
    if (latencies.empty())
        return std::nullopt;
    return latencies;
}

void row(const char* name, const Summary& s) {
    std::printf("%-44s %6zu %10.0f %10.0f %10.0f\n", name, s.count, s.median, s.p99, s.max);
}

}  // namespace
}  // namespace vadazu::bench

int main(int argc, char** argv) {
    using namespace vadazu::bench;
    std::string cwdaemon = "/usr/sbin/cwdaemon";
    std::string shim;
    int samples = 200;
    // A value option given last, with nothing after it, fails its test and ends in the usage text.
    // A sample count that atoi reads as 0 or less becomes 1.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cwdaemon" && i + 1 < argc)
            cwdaemon = argv[++i];
        else if (a == "--shim" && i + 1 < argc)
            shim = argv[++i];
        else if (a == "--samples" && i + 1 < argc)
            samples = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s --shim LIB [--cwdaemon PATH] [--samples N]\n", argv[0]);
            return 2;
        }
    }
    std::printf("Logger control latency, datagram sent -> line closed, %d WPM, in us\n", kWpm);
    std::printf("%-44s %6s %10s %10s %10s\n", "", "n", "median", "p99", "max");
    // Takes off the fixed 1 x 20 ms lead: a key-down 20350 µs after the datagram counts as 350 µs.
    const auto lessTheLead = [](const std::vector<double>& keyUs) {
        std::vector<double> beyond;
        for (double v : keyUs)
            beyond.push_back(v - kLeadUnits * kUnitMs * 1000.0);
        return summarize(beyond);
    };
    const Samples ours = measureVadazu(samples, 0);
    const Summary key = summarize(ours.keyUs);
    const Summary ptt = summarize(ours.pttUs);
    const Summary reaction = lessTheLead(ours.keyUs);
    row("vadazu: first key-down", key);
    row("vadazu: first key-down less the PTT lead", reaction);
    row("vadazu: socket's thread hands it on", summarize(ours.handedUs));
    row("vadazu: keying thread takes it", summarize(ours.takenUs));
    row("vadazu: PTT on", ptt);
    {
        // A key-down at 20600 µs with PTT on at 480 µs is 120 µs late beyond the 20000 µs lead.
        std::vector<double> late;
        for (std::size_t i = 0; i < ours.keyUs.size(); ++i)
            late.push_back(ours.keyUs[i] - ours.pttUs[i] - kLeadUnits * kUnitMs * 1000.0);
        row("vadazu: key-down after PTT on, less the lead", summarize(late));
    }
    row("vadazu: element length error", summarize(ours.lengthErrorUs));
    std::printf("vadazu: keying thread %.1f ms/s\n", ours.keyingCpuMsPerS);
    const Samples flooded = measureVadazu(samples, kFloodSenders);
    std::printf("While %d local senders loop ESC 9, ESC 2, ESC h and ESC 3 at the port:\n",
                kFloodSenders);
    row("vadazu flooded: first key-down less the lead", lessTheLead(flooded.keyUs));
    row("vadazu flooded: element length error", summarize(flooded.lengthErrorUs));
    std::printf(
        "vadazu flooded: %zu of %d texts keyed, keying thread %.1f ms/s, %llu requests dropped, "
        "peak memory of the bench process %.1f MB\n",
        flooded.keyUs.size(), samples, flooded.keyingCpuMsPerS,
        static_cast<unsigned long long>(flooded.dropped), flooded.peakMb);
    std::optional<std::vector<double>> theirs;
    ProcessCost idle;
    if (!shim.empty())
        theirs = measureCwdaemon(cwdaemon, shim, samples, idle);
    if (!theirs) {
        std::printf("cwdaemon: not measured (needs %s and --shim)\n", cwdaemon.c_str());
        return 0;
    }
    const Summary cw = summarize(*theirs);
    row("cwdaemon: first key-down", cw);
    std::printf("cwdaemon idle over %.1f s: CPU %.0f µs/s, %.1f wake-ups/s (all threads)\n",
                idle.seconds, idle.cpuUsPerS, idle.wakeupsPerS);
    // Below 1 means vadazu is the quicker.
    std::printf(
        "p99 ratio vadazu / cwdaemon: first key-down %.1f, less the lead %.2f, "
        "PTT on %.2f\n",
        key.p99 / cw.p99, reaction.p99 / cw.p99, ptt.p99 / cw.p99);
    return 0;
}

// The whole program's keying, measured from outside: the built vadazu started as an operator
// starts it (offscreen, its own threads and guardian), given the bench text by a logger's
// datagram, keying (a) the simulated port, read back from its keying record, and (b) a serial
// port that the bench's LD_PRELOAD shim fakes, with a cost per modem-line request, read from the
// shim's stamps. libcw (its generator, a keying callback that takes the same cost) and cwdaemon
// (keying the same fake device) key the same text in the same run. Prints Markdown.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/CpuLoad.h"
#include "bench/EdgeLog.h"
#include "bench/LibcwRig.h"
#include "bench/ProgramCost.h"
#include "bench/ShimLog.h"
#include "bench/Spawn.h"
#include "bench/Stats.h"
#include "bench/Timeline.h"
#include "engine/Text.h"

namespace vadazu::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The same device is spelled ttyVADAZU0, without /dev/, in cwdaemon's arguments below; the two
// must change together, or the shim is told of one device and cwdaemon opens another.
constexpr const char* kFakeDevice = "/dev/ttyVADAZU0";
// Where no system bus answers: the program's keying thread gets no real-time priority.
constexpr const char* kNoBus = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vadazu-bench";
// If this file is not executable, a run without real-time still starts, but then only the hidden
// system bus holds the priority back.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

struct Options {
    std::string program;
    std::string shim;
    std::string cwdaemon = "/usr/sbin/cwdaemon";
    // Each cost gives a serial run at 20 ms, and printGoals looks the results up again by these
    // same values.
    std::vector<int> costsUs{0, 200, 500, 1000};
    int wordsFast = 5;  // PARIS words at 20 ms
    int wordsSlow = 3;  // at 50 ms
    bool load = true;
    bool noRealtime = true;
    bool peers = true;
    // Only the sending CPU: cores idle, the simulated port at 50 and 20 ms, libcw beside.
    bool cpuOnly = false;
};

// Signed errors of one keyer's edges against the text, per kind of interval.
struct Errors {
    // In microseconds, positive when the interval came out too long. When problem is set the lists
    // may be half filled, so test problem before using them.
    std::vector<double> marks, intra, chars, words;
    std::string problem;
};

// The bias keeps its sign while the p99 is taken over magnitudes, so errors that cancel out in the
// bias still show in the p99.
struct Figure {
    double bias = 0;
    double p99 = 0;
    std::size_t count = 0;
};

// Errors of -4, 2 and 8 give a bias of 2, and the p99 is taken over 4, 2 and 8. An empty list
// returns count 0, which biasP99 prints as a dash.
Figure figure(const std::vector<double>& e) {
    Figure f;
    if (e.empty())
        return f;
    double sum = 0;
    std::vector<double> abs;
    for (double v : e) {
        sum += v;
        abs.push_back(std::fabs(v));
    }
    f.bias = sum / static_cast<double>(e.size());
    f.p99 = summarize(abs).p99;
    f.count = e.size();
    return f;
}

// Character and word gaps: vadazu's 4 U + 1 ms and 11 U + 2 ms (the timer tick included), the
// peers' 3 U and 7 U.
struct Nominal {
    // A nominal gap is units times the unit length plus a fixed number of microseconds that does
    // not grow with the unit.
    double charGapUnits = 3, charGapUs = 0, wordGapUnits = 7, wordGapUs = 0;
};
// At 20 ms per unit these make 4 × 20 + 1 = 81 ms between characters and 11 × 20 + 2 = 222 ms
// between words.
constexpr Nominal kVadazuGaps{4, 1000, 11, 2000};
// libcw (and cwdaemon through it) keys a space after a character as 7 U more: 10 U in all.
constexpr Nominal kPeerGaps{3, 0, 10, 0};

// Edges are paired with marks by position alone: edge 2i presses mark i and edge 2i + 1 releases
// it. One stray edge would shift every later pair, so a wrong count gives a problem and no
// figures.
Errors errorsOf(const std::vector<KeyEdge>& edges, const Text& text, int unitMs, Nominal n) {
    Errors e;
    const std::vector<Mark> marks = expectedMarks(text);
    if (edges.size() != 2 * marks.size()) {
        e.problem = std::to_string(edges.size()) + " key edges, expected " +
                    std::to_string(2 * marks.size());
        return e;
    }
    // Edge stamps are in nanoseconds and the errors in microseconds, so the unit is brought to
    // microseconds here: 20 ms becomes 20000.
    const double u = unitMs * 1000.0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // The count can be right while the directions are not, for instance after a lost press and
        // a doubled release, so each pair is checked before it is measured.
        if (!edges[2 * i].down || edges[2 * i + 1].down) {
            e.problem = "key edges out of order at element " + std::to_string(i);
            return e;
        }
        // A 3-unit mark at 20 ms that was held for 60012000 ns gives 60012 - 60000 = +12 µs.
        e.marks.push_back(static_cast<double>(edges[2 * i + 1].ns - edges[2 * i].ns) / 1000.0 -
                          marks[i].units * u);
        // Nothing was released before the first mark, so index 2i - 1 would lie outside the edges.
        if (i == 0)
            continue;
        // The silence before mark i, from the release of the mark before it to this press.
        const double gap = static_cast<double>(edges[2 * i].ns - edges[2 * i - 1].ns) / 1000.0;
        switch (marks[i].before) {
            case Gap::Intra:
                // Inside a character the gap is one unit for all three keyers, so the nominal
                // table has no entry for it.
                e.intra.push_back(gap - u);
                break;
            case Gap::Char:
                // With vadazu's gaps at 20 ms, a measured 81030 µs gives 81030 - 80000 - 1000 =
                // +30 µs.
                e.chars.push_back(gap - n.charGapUnits * u - n.charGapUs);
                break;
            case Gap::Word:
                e.words.push_back(gap - n.wordGapUnits * u - n.wordGapUs);
                break;
            case Gap::First:
                break;
        }
    }
    return e;
}

// One row of the results table. A run that fails still returns its Result with errors.problem set:
// printResults shows the text in place of the figures, and find skips the row when goals are
// judged.
struct Result {
    std::string keyer;  // "vadazu", "libcw", "cwdaemon"
    std::string port;   // "record (sim)", "serial fake", "callback"
    int unitMs = 0;
    int costUs = 0;
    Errors errors;
    double cpuUsPerS = 0;
    double wakeupsPerS = 0;
    std::vector<ThreadCost> threads;  // vadazu: per thread, the guardian's included
    double lateUs = 0;                // vadazu: mean of the record's fourth column over key edges
    double requestUs = 0;             // mean cost of a modem-line request as the shim spent it
    double requestsPerEdge = 0;
    std::string realtime;  // how the keying thread ran
    // The line writes the shim timed (its reads left out), over the edges they keyed.
    void takeRequests(const std::vector<ShimRequest>& requests, std::size_t edges) {
        double spent = 0;
        std::size_t writes = 0;
        for (const ShimRequest& q : requests) {
            // Reading the line state does not key anything, so its time would distort the mean
            // cost of a write.
            if (q.request == TIOCMGET)
                continue;
            spent += static_cast<double>(q.endNs - q.startNs) / 1000.0;
            ++writes;
        }
        // A run on the simulated port, or one that failed, may have no writes at all; zero is
        // reported instead of dividing by it.
        requestUs = writes ? spent / static_cast<double>(writes) : 0;
        requestsPerEdge =
            static_cast<double>(writes) / static_cast<double>(std::max<std::size_t>(1, edges));
    }
    Figure marks() const { return figure(errors.marks); }
    Figure intra() const { return figure(errors.intra); }
    // Marks and one-unit gaps are pooled into one sample before the percentile is taken, which is
    // not the same as the larger of the two p99 values. Character and word gaps stay out, as their
    // nominal lengths differ between the keyers.
    Figure edgeP99() const {
        std::vector<double> both = errors.marks;
        both.insert(both.end(), errors.intra.begin(), errors.intra.end());
        return figure(both);
    }
};

// Only LPT1 is the port under test; the other two are simulated. Zapis names the keying record
// that readRecord parses afterwards, and it is set for serial runs too, because the late figures
// come from it.
std::string settingsFor(const std::string& lpt1, const std::string& record, int speed) {
    return "[Paramet]\nBrzina=" + std::to_string(speed) +
           "\nFrekvenc=800\n"
           "[F-vadazu]\nF1-Vadazu=CQ\nF2-Vadazu=\nF3-Vadazu=\nF4-Vadazu=\nF5-Vadazu=\n"
           "F6-Vadazu=\n"
           "[Ident]\nPozznak=N0CALL\nOperator=Bench\nQTH=Here\n"
           "[Uredjaji]\nLPT1=" +
           lpt1 + "\nLPT2=sim\nLPT3=sim\nTon=off\nZapis=" + record + "\n";
}

// Each character is cut down to one byte, so the text must stay within ASCII to reach the keyer as
// the same text that expectedMarks works from.
std::string ascii(const Text& t) {
    std::string s;
    for (char32_t c : t)
        s += static_cast<char>(c);
    return s;
}

// The shim's request file, made and mapped before the keyer starts.
class RequestLog {
  public:
    // On failure header_ stays null and nothing is thrown. The log then reads as empty, and the
    // run ends with a wrong edge count as its problem.
    explicit RequestLog(const fs::path& path) : path_(path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A new file is empty, and touching a mapped page beyond its end raises SIGBUS, so the
        // file is stretched to its full size first. The added bytes read as zero.
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(kShimLogBytes)) != 0) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        // The mapping has to be shared: the keyer is another process, and its writes reach this
        // one through the file's pages. It stays valid after the descriptor is closed.
        void* p = mmap(nullptr, kShimLogBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED)
            return;
        // The header is built in place inside the mapped file, so it is never deleted; the
        // destructor just unmaps it. The capacity must be set before a keyer starts using the
        // file.
        header_ = new (p) ShimLogHeader;
        header_->capacity = kShimLogCapacity;
    }
    ~RequestLog() {
        if (header_)
            munmap(header_, kShimLogBytes);
    }
    // A copy would hold the same mapping and unmap it a second time.
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    bool ok() const { return header_ != nullptr; }
    // Returns a copy of the entries so far, so it can be called repeatedly while the keyer is
    // still running.
    std::vector<ShimRequest> requests() const {
        if (!header_)
            return {};
        // The acquire load keeps the entries from being read ahead of the count. The minimum keeps
        // a count beyond the capacity from running past the last entry.
        const auto n = std::min<std::uint64_t>(header_->count.load(std::memory_order_acquire),
                                               header_->capacity);
        const ShimRequest* r = shimRequests(header_);
        return {r, r + n};
    }
    // Key edges: the requests that changed DTR, at the moment each was made.
    std::vector<KeyEdge> keyEdges() const {
        std::vector<KeyEdge> out;
        // The key is taken as up before the first request, so a first write that leaves DTR low
        // makes no edge.
        bool down = false;
        for (const ShimRequest& r : requests()) {
            const bool now = (r.lines & TIOCM_DTR) != 0;
            // Writes of DTR low, high, high, low give two edges, at the second and the fourth: a
            // repeated state is no edge. The stamp is the start of the request, so the faked cost
            // of a write does not delay its own edge.
            if (r.request != TIOCMGET && now != down)
                out.push_back({r.startNs, now});
            // A read leaves the remembered state as it was, whatever lines it reports.
            down = r.request == TIOCMGET ? down : now;
        }
        return out;
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
    ShimLogHeader* header_ = nullptr;
};

// lateUs gains an entry only for edges whose record line had a fourth column, so it can be shorter
// than edges and the two must not be indexed together.
struct RecordEdges {
    std::vector<KeyEdge> edges;
    std::vector<double> lateUs;
};

// A record that does not exist yet reads as no edges, which lets runVadazu poll it from the moment
// the text is sent. Each call parses the whole file again.
RecordEdges readRecord(const fs::path& file) {
    RecordEdges r;
    std::ifstream in(file);
    std::string line;
    bool down = false;
    while (std::getline(in, line)) {
        long long us = 0, late = 0;
        int address = 0, value = 0;
        const int n = std::sscanf(line.c_str(), "%lld %d %d %lld", &us, &address, &value, &late);
        // Three fields are enough for an edge; the fourth, the lateness, is optional.
        if (n < 3 || address != 888)
            continue;
        const bool now = (value & 1) != 0;
        // Only bit 0 is the key. Values 0, 1, 3, 2 give a press at the 1 and a release at the 2,
        // as the change from 1 to 3 leaves bit 0 alone.
        if (now != down) {
            // The record counts microseconds; KeyEdge holds nanoseconds, like the shim's stamps,
            // so errorsOf can treat both sources alike.
            r.edges.push_back({us * 1000, now});
            if (n == 4)
                r.lateUs.push_back(static_cast<double>(late));
        }
        down = now;
    }
    return r;
}

// The keying thread's scheduling policy, from /proc.
std::string keyingPolicy(int pid) {
    // With an error code, a process that has already gone gives an empty walk instead of an
    // exception, and the answer is that no keying thread was seen.
    std::error_code ec;
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Linux keeps at most 15 characters of a thread's name; these 13 fit, but a longer name
        // would be cut and never match.
        if (name != "vadazu-keying")
            continue;
        std::ifstream stat(t.path() / "stat");
        std::string s;
        std::getline(stat, s);
        // The thread name stands in parentheses and may itself hold spaces or a bracket, so fields
        // are split only after the last closing one, skipping it and the space behind it.
        std::istringstream rest(s.substr(s.rfind(')') + 2));
        std::vector<std::string> f;
        for (std::string w; rest >> w;)
            f.push_back(w);
        // Fields from the state on: nice is the 17th, policy the 39th.
        if (f.size() < 39)
            return "?";
        // f[0] is the third field of the stat line, so an index here is the documented field
        // number less three: policy, field 41, is f[38], and nice, field 19, is f[16].
        const int policy = std::atoi(f[38].c_str());
        if (policy == SCHED_FIFO || policy == SCHED_RR)
            return policy == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_RR";
        return "normal, nice " + f[16];
    }
    return "no keying thread seen";
}

// An estimate for waiting and for CPU windows, never for errors. It uses vadazu's gaps, without
// their extra milliseconds, for cwdaemon as well. A 3-unit mark after a character gap counts 3 + 4
// = 7 units, 140 ms at 20 ms.
double secondsOf(const Text& text, int unitMs) {
    const auto marks = expectedMarks(text);
    double units = 0;
    for (const Mark& m : marks)
        units += m.units + (m.before == Gap::Word ? 11 : m.before == Gap::Char ? 4 : 1);
    return units * unitMs / 1000.0;
}

// Asks politely first, then waits up to 500 × 10 ms = 5 s. The waitpid in the loop's condition
// also reaps the child, so the loop ends as soon as it has exited.
void stop(int pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(10ms);
    // Signal 0 only asks whether the process exists. A child reaped above is gone and the call
    // fails, so SIGKILL goes to one that outlasted the wait.
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// runCondition fills this by position, so the order of the fields is part of its use: {true, 20,
// 500, false, 0} is a serial run at 20 ms with 500 µs per write and no real-time priority.
struct VadazuRun {
    bool serial = false;
    int unitMs = 20;
    int costUs = 0;
    bool realtime = true;
    double idleSeconds = 0;  // measured before sending, when > 0
};

// One full run: write the settings, start the program, wait for its window, measure it idle if
// asked, send speed and text, measure CPU while it keys, wait for the edges, stop it, then
// compare. Early failures return with errors.problem set, and idle is written only when it is not
// null and idleSeconds is above zero.
Result runVadazu(const Options& o, const VadazuRun& run, const Text& text,
                 std::optional<ProcessCost>* idle) {
    Result r;
    r.keyer = "vadazu";
    r.port = run.serial ? "serial fake" : "record (sim)";
    r.unitMs = run.unitMs;
    r.costUs = run.costUs;
    std::string dirTemplate = fs::temp_directory_path() / "vadazu-timing-XXXXXX";
    // mkdtemp replaces the X's inside this string, which is why the template is a writable string
    // and is used as the path afterwards.
    if (!mkdtemp(dirTemplate.data())) {
        r.errors.problem = "cannot make a temporary folder";
        return r;
    }
    const fs::path dir = dirTemplate;
    const fs::path record = dir / "record.txt";
    const fs::path settings = dir / "Paramet.ini";
    // The unnamed stream is flushed and closed at the end of this statement, so the settings are
    // complete on disk before the program starts. The speed setting is 200 less the unit, so 180
    // for 20 ms.
    std::ofstream(settings) << settingsFor(
        run.serial ? std::string("serial:") + kFakeDevice : "sim", record.string(),
        200 - run.unitMs);
    RequestLog log(dir / "requests");
    std::vector<std::string> env;
    // The simulated port runs without the shim, so its figures carry none of the shim's cost; its
    // request log simply stays empty.
    if (run.serial) {
        env = {"LD_PRELOAD=" + o.shim, std::string("VADAZU_SHIM_DEVICE=") + kFakeDevice,
               "VADAZU_SHIM_COST_US=" + std::to_string(run.costUs),
               "VADAZU_SHIM_REQUESTS=" + log.path().string()};
    }
    if (!run.realtime)
        env.emplace_back(kNoBus);
    const int port = freeUdpPort();
    std::vector<std::string> args{"--settings", settings.string(), "--report-startup",
                                  "--control-port", "127.0.0.1:" + std::to_string(port)};
    std::string program = o.program;
    // Without real-time priority even when the bench runs as root: no CAP_SYS_NICE, and no
    // system bus for RealtimeKit.
    if (!run.realtime && access(kSetpriv, X_OK) == 0) {
        // setpriv takes its own options first, then the program and that program's arguments, so
        // all of this goes in front of args. It then executes the program in its own process, so
        // child.pid is still the right one to measure and stop.
        args.insert(args.begin(),
                    {"--bounding-set", "-sys_nice", "--inh-caps", "-sys_nice", o.program});
        program = kSetpriv;
    }
    const Child child = spawnOffscreen(program, args, (dir / "stderr.txt").string(), env);
    if (child.pid < 0) {
        r.errors.problem = "cannot start " + o.program;
        return r;
    }
    std::string shown;
    // From here on the folder is left in place on failure, since the message points to the stderr
    // file inside it.
    if (!readUntil(child.out, "window shown", 10000, shown)) {
        r.errors.problem = "no window shown; see " + (dir / "stderr.txt").string();
        stop(child.pid);
        close(child.out);
        return r;
    }
    std::this_thread::sleep_for(1500ms);  // start-up's own work settles
    // Read after the settling time, when the keying thread has had the chance to start and to get
    // its priority.
    r.realtime = keyingPolicy(child.pid);
    if (idle && run.idleSeconds > 0)
        *idle = measureProcess(child.pid, run.idleSeconds);
    const std::size_t expected = 2 * expectedMarks(text).size();
    // The literal is split because a hex escape swallows every hex digit that follows: written
    // together, the 2 would become part of the escape. The number sent is words per minute, 1200 /
    // 20 = 60 or 1200 / 50 = 24.
    sendTo(port,
           "\x1b"
           "2" +
               std::to_string(1200 / run.unitMs));
    // The speed and the text are separate datagrams; the pause lets the speed take effect before
    // the first mark.
    std::this_thread::sleep_for(100ms);
    sendTo(port, ascii(text));
    const double seconds = secondsOf(text, run.unitMs);
    // CPU over the sending, from its first edge on.
    std::this_thread::sleep_for(std::chrono::milliseconds(run.unitMs * 2));
    // The measurement blocks for 80 % of the estimated length, so it ends while the text is still
    // being keyed and no silence after it dilutes the figure.
    const ProcessCost sending = measureProcess(child.pid, seconds * 0.8);
    r.cpuUsPerS = sending.cpuUsPerS;
    r.wakeupsPerS = sending.wakeupsPerS;
    r.threads = sending.threads;
    std::vector<KeyEdge> edges;
    RecordEdges fromRecord;
    // Counted from the end of the CPU measurement, so the limit comes on top of the time already
    // spent keying.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * 1.5 + 5);
    for (;;) {
        fromRecord = readRecord(record);
        edges = run.serial ? log.keyEdges() : fromRecord.edges;
        // Surplus edges end the wait as well; errorsOf then reports the wrong count.
        if (edges.size() >= expected || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(50ms);
    }
    // Gives edges beyond the expected number time to be logged, so that a run that keys too much
    // is caught by the count.
    std::this_thread::sleep_for(200ms);
    stop(child.pid);
    close(child.out);
    // Read once more now that the program has been stopped; the polled copy may have been taken
    // while the record was still growing.
    fromRecord = readRecord(record);
    if (run.serial) {
        edges = log.keyEdges();
        // The shim's writes are divided by the edges in the program's own record, not by those
        // seen on the line, so writes that changed nothing push the figure above one per edge.
        r.takeRequests(log.requests(), fromRecord.edges.size());
    } else {
        edges = fromRecord.edges;
    }
    // If the record has no fourth column, the mean stays at zero.
    if (!fromRecord.lateUs.empty()) {
        double sum = 0;
        for (double v : fromRecord.lateUs)
            sum += v;
        r.lateUs = sum / static_cast<double>(fromRecord.lateUs.size());
    }
    r.errors = errorsOf(edges, text, run.unitMs, kVadazuGaps);
    // A failed run keeps its folder and names it in the problem. Setting VADAZU_BENCH_KEEP, even
    // to an empty value, keeps it after a good run too.
    if (!r.errors.problem.empty())
        r.errors.problem += " (kept " + dir.string() + ")";
    else if (!std::getenv("VADAZU_BENCH_KEEP"))
        fs::remove_all(dir);
    return r;
}

// Uses the one rig that all the libcw runs share, so these must run one after another.
Result runLibcw(LibcwRig& rig, const Text& text, int unitMs, int costUs) {
    Result r;
    r.keyer = "libcw";
    r.port = "callback";
    r.unitMs = unitMs;
    r.costUs = costUs;
    r.realtime = "normal";
    rig.setEdgeCostUs(costUs);
    const SendResult s = rig.send(text, unitMs, std::chrono::seconds(120));
    // The cost is put back before the result is looked at, so a failed run cannot leave it on for
    // the next one.
    rig.setEdgeCostUs(0);
    if (!s.problem.empty()) {
        r.errors.problem = s.problem;
        return r;
    }
    // CPU time per second of wall time: 0.05 s used over 10 s is 5000 µs/s. Wake-ups are not
    // measured for libcw and stay zero.
    r.cpuUsPerS = s.wallSeconds > 0 ? s.cpuSeconds * 1e6 / s.wallSeconds : 0;
    r.errors = errorsOf(s.edges, text, unitMs, kPeerGaps);
    return r;
}

// Follows the same course as runVadazu, with two differences: the speed is given on the command
// line, and start-up is waited out with a fixed pause instead of a line of output.
Result runCwdaemon(const Options& o, const Text& text, int unitMs, int costUs) {
    Result r;
    r.keyer = "cwdaemon";
    r.port = "serial fake";
    r.unitMs = unitMs;
    r.costUs = costUs;
    r.realtime = "normal";
    // A missing cwdaemon becomes a row with a problem, not a failed bench; main counts vadazu's
    // failures alone.
    if (access(o.cwdaemon.c_str(), X_OK) != 0) {
        r.errors.problem = "no " + o.cwdaemon;
        return r;
    }
    std::string dirTemplate = fs::temp_directory_path() / "vadazu-cwdaemon-XXXXXX";
    if (!mkdtemp(dirTemplate.data())) {
        r.errors.problem = "cannot make a temporary folder";
        return r;
    }
    const fs::path dir = dirTemplate;
    RequestLog log(dir / "requests");
    const int port = freeUdpPort();
    // The program's own name comes first here, as spawnQuiet is given no separate path. -n keeps
    // cwdaemon in the foreground, so the pid returned is the one that keys and can be measured and
    // stopped; -x n gives it no sound output.
    std::vector<std::string> args{o.cwdaemon, "-n",
                                  "-d",       "ttyVADAZU0",
                                  "-p",       std::to_string(port),
                                  "-x",       "n",
                                  "-s",       std::to_string(1200 / unitMs),
                                  "-y",       "n"};
    std::vector<std::string> env{"LD_PRELOAD=" + o.shim,
                                 std::string("VADAZU_SHIM_DEVICE=") + kFakeDevice,
                                 "VADAZU_SHIM_COST_US=" + std::to_string(costUs),
                                 "VADAZU_SHIM_REQUESTS=" + log.path().string()};
    const pid_t pid = spawnQuiet(args, env);
    const bool spawned = pid > 0;
    if (!spawned) {
        r.errors.problem = "cannot start " + o.cwdaemon;
        fs::remove_all(dir);
        return r;
    }
    std::this_thread::sleep_for(700ms);  // to bind its port and open the device
    const std::size_t expected = 2 * expectedMarks(text).size();
    sendTo(port, ascii(text));
    const double seconds = secondsOf(text, unitMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(unitMs * 2));
    // A smaller share than for vadazu: the estimate uses vadazu's longer gaps, so cwdaemon
    // finishes sooner than it says, and the window should close before that.
    r.cpuUsPerS = measureProcess(pid, seconds * 0.6).cpuUsPerS;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * 1.5 + 5);
    // cwdaemon opens and closes the key line once as it starts: only what follows the text.
    while (log.keyEdges().size() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // The start-up edges count towards the loop above, so it can end slightly early; this lets the
    // last mark be keyed and logged.
    std::this_thread::sleep_for(200ms);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::vector<KeyEdge> edges = log.keyEdges();
    // Keeps the last expected edges: with 2 from start-up in front of them, the first 2 are
    // dropped. With too few edges nothing is dropped and errorsOf reports the count.
    if (edges.size() > expected)
        edges.erase(edges.begin(), edges.end() - static_cast<std::ptrdiff_t>(expected));
    r.takeRequests(log.requests(), edges.size());
    r.errors = errorsOf(edges, text, unitMs, kPeerGaps);
    fs::remove_all(dir);
    return r;
}

// One decimal below 100 in magnitude, none from there on: 12.34 prints as 12.3 and -123.4 as -123.
std::string num(double v) {
    char b[32];
    if (std::fabs(v) >= 100)
        std::snprintf(b, sizeof b, "%.0f", v);
    else
        std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// The count decides, not the values, so a measured zero prints as 0.0 / 0.0 and only a missing
// sample as a dash.
std::string biasP99(const Figure& f) {
    return f.count ? num(f.bias) + " / " + num(f.p99) : "–";
}

void printResults(const std::string& title, const std::vector<Result>& rs) {
    std::printf("\n### %s\n\n", title.c_str());
    std::puts(
        "| keyer | port | unit | write cost µs | marks bias / p99 µs | 1-unit gaps bias / p99 µs "
        "| char gaps bias / p99 µs | word gaps bias / p99 µs | request µs (per edge) | record "
        "late µs | CPU µs/s | keying thread |");
    std::puts("|---|---|---|---|---|---|---|---|---|---|---|---|");
    for (const Result& r : rs) {
        if (!r.errors.problem.empty()) {
            // The problem sits in the marks column and seven empty cells follow, so the row still
            // has the header's twelve columns. Adding a column means changing this line, the
            // header, the rule and the full row together.
            std::printf("| %s | %s | %d ms | %d | %s | | | | | | | |\n", r.keyer.c_str(),
                        r.port.c_str(), r.unitMs, r.costUs, r.errors.problem.c_str());
            continue;
        }
        // The temporary strings behind these c_str() calls live until the end of the whole printf
        // statement, so they must be made inside the call.
        std::printf("| %s | %s | %d ms | %d | %s | %s | %s | %s | %s | %s | %.0f | %s |\n",
                    r.keyer.c_str(), r.port.c_str(), r.unitMs, r.costUs, biasP99(r.marks()).c_str(),
                    biasP99(r.intra()).c_str(), biasP99(figure(r.errors.chars)).c_str(),
                    biasP99(figure(r.errors.words)).c_str(),
                    r.requestUs > 0 || r.requestsPerEdge > 0
                        ? (num(r.requestUs) + " (" + num(r.requestsPerEdge) + ")").c_str()
                        : "–",
                    r.keyer == "vadazu" ? num(r.lateUs).c_str() : "–", r.cpuUsPerS,
                    r.realtime.c_str());
    }
}

// Where the sending CPU goes: per thread of the program and its guardian, the simulated port.
void printThreads(const std::string& title, const std::vector<Result>& rs) {
    // Pointers into rs, which is not changed while they are in use.
    std::vector<const Result*> runs;
    for (const Result& r : rs) {
        if (r.keyer == "vadazu" && r.port == "record (sim)" && r.errors.problem.empty())
            runs.push_back(&r);
    }
    if (runs.empty())
        return;
    // The union of the thread names over all runs, in the order first met, so a thread seen at one
    // speed only still gets a row, with a dash under the other.
    std::vector<std::string> names;
    for (const Result* r : runs) {
        for (const ThreadCost& t : r->threads) {
            if (std::find(names.begin(), names.end(), t.name) == names.end())
                names.push_back(t.name);
        }
    }
    std::printf("\n### Sending CPU per thread, %s (CPU µs/s, wake-ups/s)\n\n| thread |",
                title.c_str());
    for (const Result* r : runs)
        std::printf(" %d ms (%d WPM) |", r->unitMs, 1200 / r->unitMs);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < runs.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const std::string& name : names) {
        std::printf("| %s |", name.c_str());
        for (const Result* r : runs) {
            const auto t = std::find_if(r->threads.begin(), r->threads.end(),
                                        [&](const ThreadCost& c) { return c.name == name; });
            if (t == r->threads.end())
                std::printf(" – |");
            else
                std::printf(" %s, %s |", num(t->cpuUsPerS).c_str(), num(t->wakeupsPerS).c_str());
        }
        std::printf("\n");
    }
    // These are the totals that the measurement gave for the process, not sums of the rows above.
    std::printf("| whole program |");
    for (const Result* r : runs)
        std::printf(" %s, %s |", num(r->cpuUsPerS).c_str(), num(r->wakeupsPerS).c_str());
    std::printf("\n");
}

// One state of the machine and all runs made in it. idle is filled only when the cores are not
// loaded.
struct Condition {
    std::string name;
    bool loaded = false;
    bool realtime = true;
    std::vector<Result> results;
    std::optional<ProcessCost> idle;
};

// Returns the first match, or null both when the run was not made and when it failed. The pointer
// goes into rs, so rs must outlive it and must not grow meanwhile.
const Result* find(const std::vector<Result>& rs, const std::string& keyer, int unitMs, int costUs,
                   bool serial) {
    for (const Result& r : rs) {
        // serial tells vadazu's two ports apart; for the peers it is ignored, as each has a single
        // port.
        if (r.keyer == keyer && r.unitMs == unitMs && r.costUs == costUs &&
            (keyer != "vadazu" || (r.port == "serial fake") == serial) && r.errors.problem.empty())
            return &r;
    }
    return nullptr;
}

// The better peer's edge p99 (marks and one-unit gaps together) at a unit and write cost.
std::optional<double> betterPeer(const std::vector<Result>& rs, int unitMs, int costUs,
                                 std::string& who) {
    // Stays empty when neither peer gave figures, and who is then left as the caller set it. With
    // libcw at 180 µs and cwdaemon at 240 µs the result is 180 and who reads "libcw 180".
    std::optional<double> best;
    for (const char* peer : {"libcw", "cwdaemon"}) {
        if (const Result* r = find(rs, peer, unitMs, costUs, true)) {
            const double p = r->edgeP99().p99;
            if (!best || p < *best) {
                best = p;
                who = std::string(peer) + " " + num(p);
            }
        }
    }
    return best;
}

void goalRow(const std::string& goal, const std::string& ours, const std::string& peer,
             const std::string& ratio, bool met) {
    std::printf("| %s | %s | %s | %s | %s |\n", goal.c_str(), ours.c_str(), peer.c_str(),
                ratio.c_str(), met ? "yes" : "**no**");
}

// Three groups of goals: accuracy with real-time priority, accuracy without it under load, and CPU
// use on idle cores. In the first and last, a run that is missing or failed gives no row, so a
// short table does not mean that all went well.
void printGoals(const std::vector<Condition>& conditions, const Options& o) {
    std::puts("\n### Goals, this run\n");
    std::puts("| goal | vadazu | better peer, same run | ratio | met? |");
    std::puts("|---|---|---|---|---|");
    for (const Condition& c : conditions) {
        if (!c.realtime)
            continue;
        // Bias within ±10 µs, p99 within 50 µs and 0.2 × the better peer's, per port and cost.
        std::vector<std::pair<std::string, const Result*>> rows;
        // These units must match the ones runCondition uses; another value would find nothing and
        // silently drop its rows.
        for (int unit : {50, 20}) {
            if (const Result* r = find(c.results, "vadazu", unit, 0, false))
                rows.push_back({"record (sim), " + std::to_string(unit) + " ms", r});
        }
        for (int cost : o.costsUs) {
            if (const Result* r = find(c.results, "vadazu", 20, cost, true))
                rows.push_back({"serial, cost " + std::to_string(cost) + " µs, 20 ms", r});
        }
        for (const auto& [what, r] : rows) {
            const Figure m = r->marks(), g = r->intra(), e = r->edgeP99();
            // Both kinds are checked, since a release that always comes late lengthens the marks
            // and shortens the gaps by the same amount.
            const bool biasOk = std::fabs(m.bias) <= 10 && std::fabs(g.bias) <= 10;
            goalRow(c.name + ", " + what + ": marks and 1-unit gaps bias within ±10 µs",
                    num(m.bias) + " / " + num(g.bias) + " µs", "", "", biasOk);
            std::string who = "–";
            const auto peer = betterPeer(c.results, r->unitMs, r->costUs, who);
            // With our p99 at 30 µs, a peer at 180 µs sets a limit of 36 and the goal is met; a
            // peer at 100 µs sets 20 and it is not. With no peer, the 50 µs limit alone decides.
            const bool p99Ok = e.p99 <= 50 && (!peer || e.p99 <= 0.2 * *peer);
            goalRow(c.name + ", " + what + ": p99 ≤ 50 µs and ≤ 0.2 × the better peer's",
                    num(e.p99) + " µs", who + " µs", peer && *peer > 0 ? num(e.p99 / *peer) : "–",
                    p99Ok);
        }
    }
    for (const Condition& c : conditions) {
        if (c.realtime || !c.loaded)
            continue;
        // Without real-time priority the peers are the loaded run's.
        const Condition* peers = nullptr;
        // runCondition does not run the peers when real-time is off, so the figures are borrowed
        // from the condition with the same load.
        for (const Condition& p : conditions) {
            if (p.loaded && p.realtime)
                peers = &p;
        }
        for (const Result& r : c.results) {
            if (r.keyer != "vadazu" || !r.errors.problem.empty())
                continue;
            std::string who = "–";
            // -1: no peer measured.
            const double peer =
                peers ? betterPeer(peers->results, r.unitMs, r.costUs, who).value_or(-1) : -1;
            const double p = r.edgeP99().p99;
            // Here a missing peer counts as not met, unlike the goals above, because there is no
            // fixed limit to fall back on.
            goalRow(c.name + ", " + r.port + ", cost " + std::to_string(r.costUs) + " µs, " +
                        std::to_string(r.unitMs) + " ms: p99 ≤ the better peer's",
                    num(p) + " µs", who + " µs", peer > 0 ? num(p / peer) : "–",
                    peer >= 0 && p <= peer);
        }
    }
    // Sending CPU against libcw's generator, cores idle, the simulated port.
    for (const Condition& c : conditions) {
        if (c.loaded || !c.realtime)
            continue;
        for (int unit : {50, 20}) {
            const Result* ours = find(c.results, "vadazu", unit, 0, false);
            const Result* cw = find(c.results, "libcw", unit, 0, true);
            // Both sides must have worked; with the peers switched off there is no comparison row.
            if (!ours || !cw)
                continue;
            goalRow("sending CPU ≤ 2 × libcw's, " + std::to_string(1200 / unit) + " WPM",
                    num(ours->cpuUsPerS) + " µs/s, " + num(ours->wakeupsPerS) + " wake-ups/s",
                    "libcw " + num(cw->cpuUsPerS) + " µs/s",
                    cw->cpuUsPerS > 0 ? num(ours->cpuUsPerS / cw->cpuUsPerS) : "–",
                    ours->cpuUsPerS <= 2 * cw->cpuUsPerS);
        }
        if (c.idle) {
            // The limit is 1.5, not 1, to allow for counting over a short window: in 5 s, up to 7
            // wake-ups pass and 8 do not.
            goalRow("idle: 1 wake-up/s, every thread and the guardian",
                    num(c.idle->wakeupsPerS) + "/s, " + num(c.idle->cpuUsPerS) + " µs/s", "", "",
                    c.idle->wakeupsPerS <= 1.5);
        }
    }
}

// The runs go strictly one after another, so that no keyer disturbs another's timing or CPU
// figures. libcw may be null, and its runs are then left out.
Condition runCondition(const Options& o, const std::string& name, bool loaded, bool realtime,
                       LibcwRig* libcw) {
    Condition c{name, loaded, realtime, {}, {}};
    // Progress goes to stderr, so that stdout holds nothing but the Markdown.
    std::fprintf(stderr, "program_timing: %s...\n", name.c_str());
    // Held until the function returns, so the load covers every run of this condition.
    std::unique_ptr<CpuLoad> load;
    if (loaded)
        load = std::make_unique<CpuLoad>(CpuLoad::cores(), std::chrono::seconds(600));
    const Text slow = benchText(o.wordsSlow, false);
    const Text fast = benchText(o.wordsFast, false);
    // The first run also measures the program idle, for 5 s, but only on unloaded cores; under
    // load it gets zero seconds and a null pointer.
    c.results.push_back(runVadazu(o, {false, 50, 0, realtime, loaded ? 0.0 : 5.0}, slow,
                                  loaded ? nullptr : &c.idle));
    c.results.push_back(runVadazu(o, {false, 20, 0, realtime, 0}, fast, nullptr));
    // Leaves before the serial port and cwdaemon, and takes libcw at cost 0 only, the pair that
    // the CPU goal looks up.
    if (o.cpuOnly) {
        if (libcw) {
            c.results.push_back(runLibcw(*libcw, slow, 50, 0));
            c.results.push_back(runLibcw(*libcw, fast, 20, 0));
        }
        return c;
    }
    for (int cost : o.costsUs)
        c.results.push_back(runVadazu(o, {true, 20, cost, realtime, 0}, fast, nullptr));
    if (realtime && o.peers) {
        if (libcw) {
            c.results.push_back(runLibcw(*libcw, slow, 50, 0));
            // Cost 0 at 20 ms comes from this list alone, so a --costs list without 0 leaves the
            // simulated port at 20 ms with no libcw run to be compared with.
            for (int cost : o.costsUs)
                c.results.push_back(runLibcw(*libcw, fast, 20, cost));
        }
        c.results.push_back(runCwdaemon(o, slow, 50, 0));
        for (int cost : o.costsUs)
            c.results.push_back(runCwdaemon(o, fast, 20, cost));
    }
    return c;
}

// "0,200" gives 0 and 200. An empty string gives an empty list, and so no serial runs; an item
// that is not a number counts as 0.
std::vector<int> parseList(const std::string& s) {
    std::vector<int> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::atoi(item.c_str()));
    return out;
}

}  // namespace
}  // namespace vadazu::bench

int main(int argc, char** argv) {
    using namespace vadazu::bench;
    Options o;
    const fs::path self = fs::absolute(argv[0]);
    // The defaults follow from where the bench itself lies: the shim beside it, the program in the
    // console folder next to the bench's own folder.
    o.program = (self.parent_path().parent_path() / "console" / "vadazu").string();
    o.shim = (self.parent_path() / "libvadazu_serial_shim.so").string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i past the value, so the loop does not take it for an option. An option at the
        // very end gives an empty string, which for --program or --shim fails the access check
        // below.
        const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--program") {
            o.program = value();
        } else if (a == "--shim") {
            o.shim = value();
        } else if (a == "--cwdaemon") {
            o.cwdaemon = value();
        } else if (a == "--costs") {
            o.costsUs = parseList(value());
        } else if (a == "--words") {
            o.wordsFast = std::max(1, std::atoi(value().c_str()));
            // Keeps the default proportion of 5 to 3 in whole numbers: 10 gives 6, while 1 gives 0
            // and is raised to 1.
            o.wordsSlow = std::max(1, o.wordsFast * 3 / 5);
        } else if (a == "--no-load") {
            o.load = false;
        } else if (a == "--no-no-realtime") {
            o.noRealtime = false;
        } else if (a == "--no-peers") {
            o.peers = false;
        } else if (a == "--cpu-only") {
            o.cpuOnly = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--program PATH] [--shim LIB] [--cwdaemon PATH] "
                         "[--costs 0,200,500,1000] [--words N] [--no-load] [--no-no-realtime] "
                         "[--no-peers] [--cpu-only]\n"
                         "  --cpu-only: only the sending CPU (cores idle, the simulated port at 50 "
                         "and 20 ms, libcw beside), per thread\n",
                         argv[0]);
            // Asking for help is a success; an unknown option exits with 2, apart from the 1 of a
            // run that could not start or failed.
            return a == "--help" ? 0 : 2;
        }
    }
    // The program must be executable, but the shim is loaded rather than run, so being readable is
    // enough. It is needed even when no serial run is asked for.
    if (access(o.program.c_str(), X_OK) != 0 || access(o.shim.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "program_timing: needs %s and %s\n", o.program.c_str(),
                     o.shim.c_str());
        return 1;
    }
    const std::time_t started = std::time(nullptr);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&started));
    std::unique_ptr<LibcwRig> libcw;
    if (o.peers) {
        libcw = std::make_unique<LibcwRig>();
        // Without a working libcw the bench goes on; the null pointer tells runCondition to leave
        // those runs out.
        if (!libcw->error().empty()) {
            std::fprintf(stderr, "program_timing: %s\n", libcw->error().c_str());
            libcw.reset();
        }
    }
    std::vector<Condition> conditions;
    // The idle-core condition is always run; the loaded ones need --no-load and --cpu-only to be
    // absent, and the one without real-time depends on the loaded one being wanted at all.
    conditions.push_back(runCondition(o, "idle cores, real-time", false, true, libcw.get()));
    if (o.load && !o.cpuOnly) {
        conditions.push_back(
            runCondition(o, "every core busy, real-time", true, true, libcw.get()));
        if (o.noRealtime)
            conditions.push_back(
                runCondition(o, "every core busy, no real-time", true, false, libcw.get()));
    }
    // Printing starts only after all conditions have run, so an interrupted bench leaves no
    // partial tables.
    std::printf("## The whole program, from outside (program_timing, started %s, %u cores)\n", when,
                CpuLoad::cores());
    std::printf(
        "\nText: PARIS × %d at 20 ms (60 WPM), × %d at 50 ms (24 WPM). Errors are measured "
        "edge to edge, signed (bias = mean); p99 of |error|. Nominal: marks 1 U / 3 U, 1-unit "
        "gaps U; character and word gaps vadazu 4 U + 1 ms and 11 U + 2 ms, the peers 3 U and "
        "10 U (libcw's own word gap after a character).\n",
        o.wordsFast, o.wordsSlow);
    for (const Condition& c : conditions)
        printResults(c.name, c.results);
    for (const Condition& c : conditions) {
        if (!c.loaded && c.realtime)
            printThreads(c.name, c.results);
    }
    printGoals(conditions, o);
    // A run that keyed nothing (a serial fake the program lost) is no figure: said, not hidden.
    int failed = 0;
    for (const Condition& c : conditions) {
        for (const Result& r : c.results) {
            // Peers are left out of this count, since a machine without cwdaemon can still measure
            // vadazu.
            if (r.keyer == "vadazu" && !r.errors.problem.empty()) {
                std::fprintf(stderr, "program_timing: FAILED: vadazu, %s, %s, %d ms, %d us: %s\n",
                             c.name.c_str(), r.port.c_str(), r.unitMs, r.costUs,
                             r.errors.problem.c_str());
                ++failed;
            }
        }
    }
    if (failed > 0)
        std::printf("\n**FAILED: %d vadazu run(s) gave no figures; see the rows above.**\n",
                    failed);
    const std::time_t ended = std::time(nullptr);
    std::printf("\nRun took %.0f s.\n", std::difftime(ended, started));
    // The exit code tells whether vadazu's runs gave figures, not whether the goals were met; a
    // missed goal still exits with 0.
    return failed > 0 ? 1 : 0;
}

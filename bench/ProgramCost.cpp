/*
 * Measures a process from outside by reading its cumulative counters under /proc and its CPU clock
 * twice, then dividing the differences by the wall time between. sample() takes one snapshot over
 * the process and its direct children, and over() turns two snapshots into rates.
 * measureProgramCost() wraps this around a program it starts itself: it waits for the window,
 * measures the idle state, measures once more per requested unit after sending text over UDP, and
 * then ends the child.
 */
#include "bench/ProgramCost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bench/EdgeLog.h"
#include "bench/Spawn.h"

namespace vadazu::bench {

namespace {

namespace fs = std::filesystem;

// The process and its children (the guardian): their thread ids' status files, and CPU.
std::vector<int> family(int pid) {
    std::vector<int> out{pid};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may itself hold spaces or parentheses, so parsing starts
        // after the last one: "12 (a) b) S 7" gives state S and parent 7.
        const auto close = line.rfind(')');
        // A process that ended during the scan yields an empty line, which has no parenthesis and
        // is passed over.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid)
            out.push_back(std::stoi(name));
    }
    return out;
}

struct ThreadSample {
    std::string name;
    double cpuNs = 0;
    double switches = 0;
};

// Counters run from the start of each thread or process, so rates need the difference of two
// samples. The child fields are a part of the totals, not an addition to them.
struct Sample {
    std::map<int, ThreadSample> byThread;
    double cpuNs = 0;
    double switches = 0;
    double childCpuNs = 0;
    double childSwitches = 0;
    int threads = 0;
    std::int64_t wallNs = 0;
};

Sample sample(int pid) {
    Sample s;
    s.wallNs = monotonicNs();
    for (int p : family(pid)) {
        // Totals before this process, so that a child's share can be taken below as their growth.
        const double cpu0 = s.cpuNs;
        const double switches0 = s.switches;
        clockid_t clock{};
        timespec ts{};
        // The process clock still holds the time of threads that have ended, which the per-thread
        // figures lose.
        if (clock_getcpuclockid(p, &clock) == 0 && clock_gettime(clock, &ts) == 0)
            s.cpuNs += static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
        std::error_code ec;
        for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
            if (p == pid)
                ++s.threads;
            ThreadSample th;
            std::ifstream(t.path() / "comm") >> th.name;
            if (p != pid)
                th.name = "guardian: " + th.name;
            // Nanoseconds on the CPU, the first field.
            std::ifstream(t.path() / "schedstat") >> th.cpuNs;
            std::ifstream status(t.path() / "status");
            std::string line;
            while (std::getline(status, line)) {
                // Both tests match only at the start of the line, so the shorter name is not found
                // inside the longer one.
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                    th.switches += std::stod(line.substr(line.find(':') + 1));
            }
            s.switches += th.switches;
            s.byThread[std::atoi(t.path().filename().c_str())] = th;
        }
        if (p != pid) {
            s.childCpuNs += s.cpuNs - cpu0;
            s.childSwitches += s.switches - switches0;
        }
    }
    return s;
}

ProcessCost over(int pid, double seconds) {
    const Sample a = sample(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Sample b = sample(pid);
    ProcessCost c;
    // The measured gap is used, not the requested one, because the sleep and the sampling can run
    // over. With 30,000,000 ns of CPU over 2 s, the next line gives 30,000 us / 2 = 15,000 us per
    // second.
    c.seconds = static_cast<double>(b.wallNs - a.wallNs) / 1e9;
    c.cpuUsPerS = (b.cpuNs - a.cpuNs) / 1e3 / c.seconds;
    // The two samples' own reads of /proc do not wake the program.
    c.wakeupsPerS = (b.switches - a.switches) / c.seconds;
    c.guardianCpuUsPerS = (b.childCpuNs - a.childCpuNs) / 1e3 / c.seconds;
    c.guardianWakeupsPerS = (b.childSwitches - a.childSwitches) / c.seconds;
    // A thread born in the interval counts from zero; one that ended in it is not seen.
    std::map<std::string, ThreadCost> byName;
    for (const auto& [tid, t] : b.byThread) {
        const auto before = a.byThread.find(tid);
        const double cpu0 = before == a.byThread.end() ? 0 : before->second.cpuNs;
        const double switches0 = before == a.byThread.end() ? 0 : before->second.switches;
        // Threads of one name share an entry, so two at 100 and 50 us per second show as 150.
        ThreadCost& n = byName[t.name];
        n.name = t.name;
        n.cpuUsPerS += (t.cpuNs - cpu0) / 1e3 / c.seconds;
        n.wakeupsPerS += (t.switches - switches0) / c.seconds;
    }
    for (const auto& [name, t] : byName)
        c.threads.push_back(t);
    std::sort(c.threads.begin(), c.threads.end(),
              [](const ThreadCost& x, const ThreadCost& y) { return x.cpuUsPerS > y.cpuUsPerS; });
    return c;
}

}  // namespace

int freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // Binding to port 0 makes the kernel choose a free port, which getsockname reads back; if
    // either call fails, the result stays 0. The port is held only until the close below.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

void sendTo(int port, const std::string& datagram) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
}

ProcessCost measureProcess(int pid, double seconds) {
    return over(pid, seconds);
}

ProgramCostResult measureProgramCost(const std::string& program, double idleSeconds,
                                     const std::vector<int>& unitsMs, double sendSeconds) {
    ProgramCostResult r;
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        r.skipped = "no program at " + program;
        return r;
    }
    // mkdtemp writes the final name over the X's in this string, so the paths are built from it
    // only afterwards.
    std::string dirTemplate = (fs::temp_directory_path() / "vadazu-cost-XXXXXX");
    if (!mkdtemp(dirTemplate.data())) {
        r.skipped = "cannot make a temporary folder";
        return r;
    }
    const fs::path dir = dirTemplate;
    const std::string settings = dir / "Paramet.ini";
    const std::string errFile = dir / "stderr.txt";
    std::ofstream(settings) << kBenchSettings;
    const int port = freeUdpPort();

    const Child child = spawnOffscreen(program,
                                       {"--settings", settings, "--report-startup",
                                        "--control-port", "127.0.0.1:" + std::to_string(port)},
                                       errFile);
    if (child.pid < 0) {
        r.skipped = "cannot start " + program;
        return r;
    }
    const pid_t pid = child.pid;
    std::string shown;
    // The child is running from here on, so a missing window is recorded and control still falls
    // through to the shutdown below instead of returning.
    if (!readUntil(child.out, "window shown", 10000, shown)) {
        r.skipped = program + " did not show its window; see " + errFile;
    } else {
        // Start-up's own work (fonts, the first paint) settles first.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        r.threads = sample(pid).threads;
        r.idle = over(pid, idleSeconds);
        for (int unit : unitsMs) {
            // The literal is split because a hex escape takes every hex digit that follows, so the
            // 2 would become part of the number. The speed is an integer division: a unit of 60 ms
            // gives 20, and a unit must not be 0.
            sendTo(port,
                   "\x1b"
                   "2" +
                       std::to_string(1200 / unit));
            // Forty repeats of six characters make 240. At the usual 50 units a word that is 120 s
            // of sending at 60 ms, and sendSeconds has to stay below this length for the whole
            // interval to be spent sending.
            std::string text;
            while (text.size() < 240)
                text += "paris ";
            sendTo(port, text);
            // Lets the sending get under way before the first sample is taken.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            r.sending.push_back({unit, over(pid, sendSeconds)});
            // In cwdaemon's protocol Escape 4 aborts the message, which keeps left-over text out
            // of the next unit's measurement.
            sendTo(port,
                   "\x1b"
                   "4");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    // 500 tries of 10 ms give the program about 5 s to end; the waitpid that succeeds also reaps
    // it.
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Signal 0 only tests whether the pid exists. It does if the loop ran out, but no longer once
    // the child was reaped, so SIGKILL is kept for a child that outlasted SIGTERM.
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(child.out);
    // After a failure the folder stays, since the message may point to the stderr file in it.
    if (r.skipped.empty())
        fs::remove_all(dir);
    return r;
}

}  // namespace vadazu::bench

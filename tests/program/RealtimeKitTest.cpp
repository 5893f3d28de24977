// RealtimeKit for real: each case starts a private system bus (dbus-daemon with a config of its
// own), Debian's rtkit-daemon on it and, where the case needs one, polkitd with a rule of the
// test's own, then runs the program as an unprivileged user, whose own request for real-time
// priority the kernel refuses. What was granted is read from outside (/proc), and the program
// keys in every case.
//
// rtkit must run as root, and polkitd reads its rules only from the system's folders: the test
// mounts its own over /etc/polkit-1/rules.d in a mount namespace of polkitd's alone, which also
// needs root. Where that cannot be done the case says why and is skipped; the case without
// RealtimeKit on the bus runs everywhere.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <sstream>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRtkit = "/usr/libexec/rtkit-daemon";
constexpr const char* kPolkitd = "/usr/lib/polkit-1/polkitd";
constexpr const char* kRtkitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kPolkitName = "org.freedesktop.PolicyKit1";

// A daemon the test started, its standard output and error on a pipe the test reads.
class Daemon {
  public:
    Daemon(std::vector<std::string> argv, const std::vector<std::string>& env, int extraFd = -1) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            if (extraFd >= 0)
                dup2(extraFd, 3);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (std::string& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            std::perror(args[0]);
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Daemon() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            const auto deadline = Clock::now() + milliseconds(2000);
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (Clock::now() >= deadline) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(milliseconds(5));
            }
        }
        if (out_ >= 0)
            close(out_);
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool running() const { return pid_ > 0 && kill(pid_, 0) == 0 && !exited(); }
    // What it wrote so far.
    const std::string& output() {
        char buffer[4096];
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;)
            output_.append(buffer, static_cast<std::size_t>(n));
        return output_;
    }

  private:
    bool exited() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// Whether `name` has an owner on the bus at `address`, within `timeout` and while `owner`
// runs.
bool waitForName(const std::string& address, const char* name, const Daemon& owner,
                 milliseconds timeout) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return false;
    bool owned = false;
    if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
        sd_bus_start(bus) >= 0) {
        const auto deadline = Clock::now() + timeout;
        while (!owned && owner.running() && Clock::now() < deadline) {
            sd_bus_message* reply = nullptr;
            int has = 0;
            if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                   name) >= 0 &&
                sd_bus_message_read(reply, "b", &has) >= 0)
                owned = has != 0;
            sd_bus_message_unref(reply);
            if (!owned)
                std::this_thread::sleep_for(milliseconds(20));
        }
    }
    sd_bus_flush_close_unref(bus);
    return owned;
}

// Whether this process may give a thread real-time priority, as rtkit must.
bool mayRaiseThreads() {
    bool granted = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        granted = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    }).join();
    return granted;
}

// One thread of a process as the kernel schedules it (/proc/PID/task/TID/stat).
struct ThreadState {
    long tid;
    std::string name;
    int nice;
    int rtPriority;
    int policy;  // SCHED_OTHER, SCHED_FIFO, SCHED_RR
};

std::vector<ThreadState> threadsOf(pid_t pid) {
    std::vector<ThreadState> threads;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const std::string stat = readFile(task.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        // Fields from the third (the state) on; nice is the 19th, rt_priority the 40th and
        // policy the 41st.
        std::istringstream rest(stat.substr(end + 2));
        std::vector<std::string> fields{"", "", ""};
        for (std::string f; rest >> f;)
            fields.push_back(f);
        if (fields.size() <= 41)
            continue;
        const std::size_t open = stat.find('(');
        threads.push_back({std::stol(task.path().filename().string()),
                           stat.substr(open + 1, end - open - 1), std::stoi(fields[19]),
                           std::stoi(fields[40]), std::stoi(fields[41])});
    }
    return threads;
}

// The soft and hard RLIMIT_RTTIME of a process as /proc shows them, "unlimited" as -1.
std::pair<long long, long long> rtTimeLimit(pid_t pid) {
    std::istringstream limits(readFile("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max realtime timeout"))
            continue;
        std::istringstream values(line.substr(20));
        std::string soft, hard;
        values >> soft >> hard;
        const auto number = [](const std::string& v) {
            return v == "unlimited" ? -1LL : std::stoll(v);
        };
        return {number(soft), number(hard)};
    }
    return {-2, -2};
}

std::string describe(const std::vector<ThreadState>& threads) {
    std::string s;
    for (const ThreadState& t : threads)
        s += std::to_string(t.tid) + " " + t.name + ": nice " + std::to_string(t.nice) +
             ", policy " + std::to_string(t.policy) + ", priority " + std::to_string(t.rtPriority) +
             "\n";
    return s;
}

enum class Bus {
    Bare,            // no RealtimeKit on it
    RtkitOnly,       // rtkit, and no polkit to ask
    PolkitNoRule,    // polkit as Debian has it: nothing for a process outside a session
    PolkitHighOnly,  // a rule grants the test's user high priority only
    PolkitBoth,      // a rule grants both
};

enum class Granted { Nothing, HighPriority, Realtime };

struct RtkitCase {
    const char* name;
    Bus bus;
    Granted granted;
    const char* line;  // what the keying thread's line on standard error holds
    const char* lang = nullptr;
};

void PrintTo(const RtkitCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<RtkitCase>& p) {
    return p.param.name;
}

std::string ruleFor(Bus bus, const std::string& user) {
    const std::string actions =
        bus == Bus::PolkitBoth
            ? R"(action.id == "org.freedesktop.RealtimeKit1.acquire-real-time" || )"
            : "";
    return "polkit.addRule(function(action, subject) {\n    if ((" + actions +
           R"(action.id == "org.freedesktop.RealtimeKit1.acquire-high-priority") &&
        subject.user == ")" +
           user + "\")\n        return polkit.Result.YES;\n});\n";
}

class RealtimeKitTest : public ProgramTest, public ::testing::WithParamInterface<RtkitCase> {
  protected:
    void TearDown() override {
        if (HasFailure()) {
            for (const auto& [name, daemon] : daemons_)
                std::cerr << "--- " << name << "\n" << daemon->output();
        }
        ProgramTest::TearDown();
    }

    Daemon& spawn(const std::string& name, std::vector<std::string> argv, int extraFd = -1) {
        daemons_.emplace_back(
            name, std::make_unique<Daemon>(
                      std::move(argv),
                      std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, extraFd));
        return *daemons_.back().second;
    }

    // The bus with what the case needs; the reason when it cannot be had.
    std::string startBus(Bus bus, const std::string& user) {
        writeFile(busDir_ / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + (busDir_ / "bus").string() +
                                            R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)");
        int addressPipe[2];
        if (pipe2(addressPipe, O_CLOEXEC) != 0)
            return "no pipe";
        Daemon& daemon = spawn("dbus-daemon",
                               {"dbus-daemon", "--config-file=" + (busDir_ / "bus.conf").string(),
                                "--nofork", "--print-address=3"},
                               addressPipe[1]);
        close(addressPipe[1]);
        pollfd p{addressPipe[0], POLLIN, 0};
        char buffer[512] = {};
        const ssize_t n =
            poll(&p, 1, 5000) == 1 ? read(addressPipe[0], buffer, sizeof buffer - 1) : 0;
        close(addressPipe[0]);
        address_ = std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        address_ = address_.substr(0, address_.find('\n'));
        if (address_.empty())
            return "dbus-daemon gave no address: " + daemon.output();
        if (bus == Bus::Bare)
            return {};

        if (geteuid() != 0)
            return "rtkit-daemon runs only as root, and this test runs as uid " +
                   std::to_string(geteuid());
        // Its standard error is a pipe: it limits its own file size, so writing to a file
        // would kill it.
        Daemon& rtkit = spawn("rtkit-daemon", {kRtkit, "--stderr", "--no-canary",
                                               "--no-drop-privileges", "--no-chroot"});
        if (!waitForName(address_, kRtkitName, rtkit, milliseconds(5000)))
            return "rtkit-daemon did not come up: " + rtkit.output();
        if (bus == Bus::RtkitOnly)
            return {};

        const fs::path rules = busDir_ / "rules.d";
        fs::create_directories(rules);
        if (bus != Bus::PolkitNoRule)
            writeFile(rules / "10-vadazu-test.rules", ruleFor(bus, user));
        Daemon& polkit =
            spawn("polkitd", {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                              "mount --bind \"$0\" /etc/polkit-1/rules.d && exec \"$1\" --no-debug",
                              rules.string(), kPolkitd});
        if (!waitForName(address_, kPolkitName, polkit, milliseconds(10000)))
            return "polkitd did not come up with the test's rules: " + polkit.output();
        return {};
    }

    TempDir busDir_;
    std::string address_;
    std::vector<std::pair<std::string, std::unique_ptr<Daemon>>> daemons_;
};

TEST_P(RealtimeKitTest, GrantsWhatThePolicyAllowsAndKeysInEveryCase) {
    const RtkitCase& c = GetParam();
    const bool root = geteuid() == 0;
    if (root && !nobodyUid())
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to run the program as";
    // The program's own request must be refused, or it never asks RealtimeKit.
    if (!root) {
        rlimit rtprio{};
        getrlimit(RLIMIT_RTPRIO, &rtprio);
        if (rtprio.rlim_cur > 0)
            GTEST_SKIP() << "this user may raise its own threads (rtprio " << rtprio.rlim_cur
                         << "): the program never needs RealtimeKit";
    }
    if (root && c.granted != Granted::Nothing && !mayRaiseThreads())
        GTEST_SKIP() << "rtkit-daemon, run by this test, may not raise threads here (root without "
                        "CAP_SYS_NICE?)";
    const uid_t uid = root ? *nobodyUid() : geteuid();
    const std::string user = getpwuid(uid)->pw_name;
    const std::string why = startBus(c.bus, user);
    if (!why.empty()) {
        ASSERT_NE(c.bus, Bus::Bare) << why;
        GTEST_SKIP() << "cannot have this case's bus here: " << why;
    }

    LaunchOptions options{writeSettings(settings(140)), std::string("e"), true};
    options.env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + address_);
    if (c.lang)
        options.lang = c.lang;
    ASSERT_NO_FATAL_FAILURE(start(options));
    const auto deadline = Clock::now() + milliseconds(10000);
    // The keying thread's line; what follows the text checked is the daemon's own words.
    std::string errors;
    while ((errors = program_->errors()).find(c.line) == std::string::npos &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;

    // From outside: the one thread rtkit raised, and the limit rtkit demands.
    const std::vector<ThreadState> threads = threadsOf(program_->pid());
    const auto count = [&](auto holds) {
        return std::count_if(threads.begin(), threads.end(), holds);
    };
    const long realtime = count([](const ThreadState& t) { return t.policy != SCHED_OTHER; });
    const long niced = count([](const ThreadState& t) { return t.nice < 0; });
    EXPECT_EQ(realtime, c.granted == Granted::Realtime ? 1 : 0) << describe(threads);
    EXPECT_EQ(niced, c.granted == Granted::HighPriority ? 1 : 0) << describe(threads);
    for (const ThreadState& t : threads) {
        if (t.policy != SCHED_OTHER || t.nice < 0) {
            EXPECT_EQ(t.name, "vadazu-keying") << "the thread raised keys" << describe(threads);
        }
        if (t.policy != SCHED_OTHER) {
            EXPECT_EQ(t.policy, SCHED_RR) << describe(threads);
            EXPECT_EQ(t.rtPriority, 1) << describe(threads);
        }
        if (t.nice < 0) {
            EXPECT_EQ(t.nice, -15) << "rtkit's lowest nice level" << describe(threads);
        }
    }
    if (c.granted == Granted::Realtime) {
        const auto [soft, hard] = rtTimeLimit(program_->pid());
        EXPECT_GT(hard, 0);
        EXPECT_LE(hard, 200000) << "rtkit's RTTimeUSecMax";
        EXPECT_GT(soft, 0);
        EXPECT_LT(soft, hard) << "SIGXCPU, which releases the lines, before the kernel's SIGKILL";
    }

    // It keys "e" whatever it was granted: the key closes and opens, and PTT goes off at last.
    ASSERT_TRUE(record_.waitUntil(
        [](const auto& lines) {
            const auto down = std::find_if(lines.begin(), lines.end(),
                                           [](const RecordLine& l) { return l.value == 3; });
            return down != lines.end() &&
                   std::any_of(down, lines.end(), [](const RecordLine& l) { return l.value == 0; });
        },
        milliseconds(5000)))
        << record_.dump();
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

INSTANTIATE_TEST_SUITE_P(
    Buses, RealtimeKitTest,
    ::testing::Values(
        RtkitCase{"NoRealtimeKit", Bus::Bare, Granted::Nothing,
                  "normal priority (no rtprio right; RealtimeKit not reachable: "},
        RtkitCase{
            "NoRealtimeKitInSerbian", Bus::Bare, Granted::Nothing,
            "običan prioritet (nema prava rtprio; RealtimeKit nije dostupan: ", "sr_RS.UTF-8"},
        RtkitCase{"NoPolkit", Bus::RtkitOnly, Granted::Nothing,
                  "normal priority (no rtprio right; RealtimeKit refused real-time priority: "},
        RtkitCase{"PolkitOutsideASession", Bus::PolkitNoRule, Granted::Nothing,
                  "normal priority (no rtprio right; RealtimeKit refused real-time priority: "},
        RtkitCase{"HighPriorityOnly", Bus::PolkitHighOnly, Granted::HighPriority,
                  "high priority (nice -15) from RealtimeKit; RealtimeKit refused real-time "
                  "priority: "},
        RtkitCase{"RealTime", Bus::PolkitBoth, Granted::Realtime,
                  "real-time priority from RealtimeKit"}),
    caseName);

}  // namespace
}  // namespace vadazu::program_test

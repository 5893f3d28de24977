#include "platform/Guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "engine/Translate.h"
#include "platform/GuardianWatch.h"
#include "platform/Syscalls.h"

namespace vadazu {

namespace {

// A report from the guardian: the figures of a stall, separated by tabs.
constexpr char kStallReport = 'S';

// A release call that takes longer than this did not come back as it should (a hung adapter).
constexpr std::int64_t kReleaseLimitNs = 50'000'000;

}  // namespace

std::string Guardian::stallMessage(const std::string& report) {
    if (report.empty() || report[0] != kStallReport)
        return report;
    const std::size_t tab1 = report.find('\t');
    const std::size_t tab2 = report.find('\t', tab1 + 1);
    const std::size_t tab3 = report.find('\t', tab2 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos)
        return report;
    // The fourth figure: k with the key line closed, p with PTT alone (a stopped keyer sends
    // nothing on purpose, so PTT is opened too); the fifth: 0 when a release failed or did not
    // come back in time.
    const std::size_t tab4 = tab3 == std::string::npos ? tab3 : report.find('\t', tab3 + 1);
    const std::string stall =
        report.substr(tab2 + 1, tab3 == std::string::npos ? std::string::npos : tab3 - tab2 - 1);
    const bool pttOnly = tab3 != std::string::npos && report.substr(tab3 + 1, 1) == "p";
    const bool answered = tab4 == std::string::npos || report.substr(tab4 + 1) != "0";
    std::string text;
    if (pttOnly && answered)
        text = translate("vadazu",
                         "vadazu did not run for %1 s with the PTT line of %2 closed: its guardian "
                         "opened the key and PTT lines after %3 s.");
    else if (pttOnly)
        text = translate("vadazu",
                         "vadazu did not run for %1 s with the PTT line of %2 closed: its guardian "
                         "tried to open the key and PTT lines after %3 s, but the device did not "
                         "answer.");
    else if (answered)
        text = translate("vadazu",
                         "vadazu did not run for %1 s with the key line of %2 closed: its guardian "
                         "opened the key and PTT lines after %3 s.");
    else
        text = translate("vadazu",
                         "vadazu did not run for %1 s with the key line of %2 closed: its guardian "
                         "tried to open the key and PTT lines after %3 s, but the device did not "
                         "answer.");
    return fill(text,
                {report.substr(1, tab1 - 1), report.substr(tab1 + 1, tab2 - tab1 - 1), stall});
}

namespace {

// The keyer's end of the link, and the guardian's process id.
std::atomic<int> linkFd{-1};
std::atomic<int> guardianPid{-1};

// A guardian stopped this long is told: a shorter stop (a debugger's step) is not.
constexpr std::int64_t kGuardianStillNs = 2'000'000'000;
// While it is stopped, how often the keyer looks whether it runs again.
constexpr auto kStoppedLook = std::chrono::milliseconds(250);

struct DescriptorMessage {
    int slot;
};

// In the keyer: hands the guardian its own copy of a descriptor (SCM_RIGHTS), or tells it
// that the device of a slot is closed (no descriptor).
void sendDescriptor(int slot, int fd) noexcept {
    const int link = linkFd.load();
    if (link < 0)
        return;
    DescriptorMessage payload{slot};
    iovec data{&payload, sizeof payload};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    // A removal is only a hint (the next look closes the copy too): it never waits for a
    // guardian that does not read.
    const int flags = MSG_NOSIGNAL | (fd < 0 ? MSG_DONTWAIT : 0);
    while (::sendmsg(link, &message, flags) < 0 && errno == EINTR) {
    }
}

// ---- the guardian process

class GuardianProcess {
  public:
    GuardianProcess(EmergencyRelease& registry, int link) : registry_(registry), link_(link) {
        fds_.fill(-1);
    }
    [[noreturn]] void run();

  private:
    void receive();
    [[noreturn]] void keyerGone();
    // Returns when to look next.
    std::int64_t look();
    // Whether every release call answered, and in time.
    bool releaseEverything();
    bool keyClosed() const;
    void closeCopiesOfClosedDevices();
    void tell(const char* text);

    EmergencyRelease& registry_;
    int link_;
    // Own copies: one per registry slot, and the record's.
    std::array<int, EmergencyRelease::kSlots + 1> fds_{};
    GuardianWatch watch_;
    std::array<int, EmergencyRelease::kPorts> keyedAtRelease_{};
    bool releaseAnswered_ = true;
};

void GuardianProcess::run() {
    std::int64_t nextLookNs = look();
    for (;;) {
        // The keyer's end closes the link however it ends: that needs no look. Nothing else
        // wakes it: the keyer learns of a stopped guardian from the kernel.
        const std::int64_t waitNs = GuardianWatch::sleepNs(monotonicNs(), nextLookNs);
        const timespec timeout{static_cast<time_t>(waitNs / 1'000'000'000),
                               static_cast<long>(waitNs % 1'000'000'000)};
        pollfd p{link_, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &timeout, nullptr);
        if (r > 0) {
            if ((p.revents & POLLIN) != 0) {
                receive();
            } else if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                keyerGone();
            }
        } else if (r < 0 && errno != EINTR) {
            keyerGone();
        }
        if (monotonicNs() >= nextLookNs)
            nextLookNs = look();
    }
}

void GuardianProcess::receive() {
    DescriptorMessage payload{-1};
    iovec data{&payload, sizeof payload};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(link_, &message, MSG_CMSG_CLOEXEC);
    if (n == 0)
        keyerGone();
    if (n < 0)
        return;
    int fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    }
    if (fd < 0) {
        // A device closed: our copy goes now, not at the next look (an exclusive serial port
        // can be opened again only once every descriptor of it is closed).
        closeCopiesOfClosedDevices();
        return;
    }
    if (payload.slot < 0 || payload.slot > EmergencyRelease::kSlots) {
        ::close(fd);
        return;
    }
    int& mine = fds_[static_cast<std::size_t>(payload.slot)];
    if (mine >= 0)
        ::close(mine);
    mine = fd;
}

// A key or a PTT line: a keyer that does not run transmits nothing on purpose.
bool GuardianProcess::keyClosed() const {
    return registry_.lineClosed();
}

// Only system calls from here on: the same as a signal handler would do.
bool GuardianProcess::releaseEverything() {
    bool answered = true;
    for (int slot = 0; slot < EmergencyRelease::kSlots; ++slot) {
        const int fd = fds_[static_cast<std::size_t>(slot)];
        if (fd < 0)
            continue;
        const std::int64_t started = monotonicNs();
        if (EmergencyRelease::releaseDevice(fd, registry_.kind(slot)) != 0 ||
            monotonicNs() - started > kReleaseLimitNs)
            answered = false;
    }
    registry_.recordRelease(fds_[EmergencyRelease::kRecordSlot]);
    return answered;
}

void GuardianProcess::keyerGone() {
    // A keyer that died in a fatal path released and recorded already; this adds nothing then.
    releaseEverything();
    ::_exit(0);
}

void GuardianProcess::closeCopiesOfClosedDevices() {
    // A device the keyer closed is no longer ours to touch; its file goes with our copy.
    for (int slot = 0; slot < EmergencyRelease::kSlots; ++slot) {
        int& fd = fds_[static_cast<std::size_t>(slot)];
        if (fd >= 0 && registry_.kind(slot) == EmergencyRelease::Kind::None) {
            ::close(fd);
            fd = -1;
        }
    }
}

void GuardianProcess::tell(const char* text) {
    ::send(link_, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::int64_t GuardianProcess::look() {
    closeCopiesOfClosedDevices();
    // The key lines before the sign of life: see GuardianWatch::look.
    const bool closed = keyClosed();
    const GuardianWatch::Look l =
        watch_.look(monotonicNs(), closed, registry_.lastBeatNs(), registry_.frozen());
    if (l.runsAgain) {
        // It runs again: say what happened while it did not.
        char text[256];
        std::string ports;
        bool keyed = false;
        for (int port = 0; port < EmergencyRelease::kPorts; ++port) {
            const int held = keyedAtRelease_[static_cast<std::size_t>(port)];
            keyed = keyed || (held & 1) != 0;
            if (held != 0)
                ports += (ports.empty() ? "LPT" : ", LPT") + std::to_string(port + 1);
        }
        // The figures only: the keyer words them in the operator's language.
        std::snprintf(text, sizeof text, "%c%.1f\t%s\t%.0f\t%c\t%d", kStallReport, l.stillSeconds,
                      ports.c_str(), static_cast<double>(GuardianWatch::kStallNs) / 1e9,
                      keyed ? 'k' : 'p', releaseAnswered_ ? 1 : 0);
        tell(text);
    }
    if (l.release) {
        for (int port = 0; port < EmergencyRelease::kPorts; ++port)
            keyedAtRelease_[static_cast<std::size_t>(port)] = registry_.value(port) & 3;
        releaseAnswered_ = releaseEverything();
    }
    return l.nextLookNs;
}

[[noreturn]] void guardianMain(EmergencyRelease& registry, int link) {
    // Whatever the keyer set up is not ours: default actions, nothing blocked. The terminal's
    // and the session's signals are meant for the keyer, which ends and so ends us; SIGKILL is
    // the one way to end the guardian before it.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::signal(signal, SIG_DFL);
    }
    for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGPIPE,
                       SIGUSR1, SIGUSR2, SIGALRM})
        ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "vadazu-guard", 0, 0, 0);

    // No stream of the keyer's stays open here: a pipe reader waits for the keyer alone.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null >= 0 && null != fd)
            ::dup2(null, fd);
    }
    if (null > 2)
        ::close(null);
    if (link > 3)
        ::close_range(3, static_cast<unsigned>(link - 1), 0);
    ::close_range(static_cast<unsigned>(link + 1), ~0U, 0);
    GuardianProcess(registry, link).run();
}

}  // namespace

std::string Guardian::start(EmergencyRelease& registry) {
    if (linkFd.load() >= 0)
        return {};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return fill(translate("vadazu", "Cannot start the guardian process: %1."),
                    {errorText(errno)});
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(pair[0]);
        ::close(pair[1]);
        return fill(translate("vadazu", "Cannot start the guardian process: %1."),
                    {errorText(error)});
    }
    if (pid == 0) {
        ::close(pair[0]);
        guardianMain(registry, pair[1]);
    }
    ::close(pair[1]);
    linkFd.store(pair[0]);
    guardianPid.store(pid);
    registry.setAddHook(&sendDescriptor);
    return {};
}

namespace {
// Never destroyed: the listening thread may still run while the program exits.
struct Listener {
    std::mutex mutex;
    std::function<void(const std::string&)> handler;
};
Listener& listener() {
    static Listener* const l = new Listener;
    return *l;
}

void hear(const std::string& message) {
    Listener& l = listener();
    const std::lock_guard lock(l.mutex);
    if (l.handler)
        l.handler(message);
}
}  // namespace

void Guardian::stopListening() {
    Listener& l = listener();
    const std::lock_guard lock(l.mutex);
    l.handler = nullptr;
}

void Guardian::listen(std::function<void(const std::string&)> handler) {
    const int link = linkFd.load();
    if (link < 0)
        return;
    {
        Listener& l = listener();
        const std::lock_guard lock(l.mutex);
        l.handler = std::move(handler);
    }
    // Never joined: it sleeps in poll for the program's life, and may hear the guardian after
    // the program has stopped listening.
    std::thread([link] {
        ::pthread_setname_np(::pthread_self(), "vadazu-guardmsg");
        for (;;) {
            pollfd p{link, POLLIN, 0};
            const int r = ::poll(&p, 1, -1);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            char text[512];
            const ssize_t n = (p.revents & POLLIN) != 0 ? ::recv(link, text, sizeof text, 0) : 0;
            if (n > 0) {
                hear(Guardian::stallMessage(std::string(text, static_cast<std::size_t>(n))));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            hear(translate("vadazu",
                           "The guardian process has ended: the key and PTT lines are no longer "
                           "released if vadazu is killed or stops while keying."));
            return;
        }
    }).detach();
    // A stopped guardian (SIGSTOP) releases nothing, and its copy of a serial port's descriptor
    // keeps DTR and RTS up after the keyer is gone. The kernel tells its parent when it stops
    // and goes on, so an idle keyer never wakes to look at it.
    std::thread([pid = guardianPid.load()] {
        ::pthread_setname_np(::pthread_self(), "vadazu-guardwt");
        // The guardian's next change: CLD_STOPPED, CLD_CONTINUED; 0 with WNOHANG when none;
        // -1 once it has ended (reaped here: nothing else waits for it).
        const auto event = [pid](int options) {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info,
                            WSTOPPED | WCONTINUED | WEXITED | options) != 0) {
                if (errno != EINTR)
                    return -1;
            }
            if (info.si_pid == 0)
                return 0;
            return info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED ||
                           info.si_code == CLD_CONTINUED
                       ? info.si_code
                       : -1;
        };
        for (;;) {
            const int code = event(0);
            if (code < 0)
                return;
            if (code != CLD_STOPPED && code != CLD_TRAPPED)
                continue;
            // Stopped: told once it has not gone on for kGuardianStillNs.
            const std::int64_t stoppedNs = monotonicNs();
            bool told = false;
            for (;;) {
                std::this_thread::sleep_for(kStoppedLook);
                const int next = event(WNOHANG);
                if (next < 0)
                    return;
                if (next == CLD_CONTINUED)
                    break;
                if (!told && monotonicNs() - stoppedNs > kGuardianStillNs) {
                    hear(translate("vadazu",
                                   "The guardian process has stopped: the key and PTT lines are "
                                   "no longer released if vadazu is killed or stops while "
                                   "keying."));
                    told = true;
                }
            }
            if (told)
                hear(translate("vadazu", "The guardian process runs again."));
        }
    }).detach();
}

int Guardian::pid() {
    return guardianPid.load();
}

}  // namespace vadazu

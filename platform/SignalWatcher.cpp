#include "platform/SignalWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include "engine/Translate.h"
#include "platform/EmergencyRelease.h"
#include "platform/Syscalls.h"

namespace vadazu {

namespace {
sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}
// The end deadline: armed by the first signal, it ends a program whose stop hangs.
struct EndDeadline {
    int fd = -1;        // an eventfd the first signal writes
    int signalFd = -1;  // polled, never read: a signal still pending before the watcher runs
    std::chrono::milliseconds limit{};
    std::string overdueText;
};
EndDeadline* endDeadline = nullptr;

void armEndDeadline() {
    if (!endDeadline)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(endDeadline->fd, &one, sizeof one);
}

[[noreturn]] void waitForTheEnd(EndDeadline* d) {
    // The watcher writes the eventfd; a signal that comes before the watcher exists (the
    // toolkit hangs as it starts) shows on the signalfd, which stays for the watcher to read.
    pollfd armed[2] = {{d->fd, POLLIN, 0}, {d->signalFd, POLLIN, 0}};
    while (::poll(armed, d->signalFd >= 0 ? 2 : 1, -1) <= 0) {
    }
    const auto deadline = std::chrono::steady_clock::now() + d->limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        ::poll(nullptr, 0, static_cast<int>(left.count()));
    }
    // Only system calls: whatever holds the program up may hold a lock too.
    EmergencyRelease::process().freezeAndRelease();
    [[maybe_unused]] const ssize_t n =
        ::write(STDERR_FILENO, d->overdueText.data(), d->overdueText.size());
    ::_exit(0);
}
}  // namespace

std::string SignalWatcher::endWithinAfterTheFirstSignal(std::chrono::milliseconds limit) {
    if (endDeadline)
        return {};
    auto* d = new EndDeadline;
    d->fd = ::eventfd(0, EFD_CLOEXEC);
    const sigset_t signals = terminationSignals();
    d->signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    d->limit = limit;
    d->overdueText = "vadazu: " +
                     translate("vadazu",
                               "The program did not end in time after the signal: it ends now, "
                               "with the lines released.") +
                     "\n";
    if (d->fd < 0) {
        const std::string why = errorText(errno);
        if (d->signalFd >= 0)
            ::close(d->signalFd);
        delete d;
        return fill(translate("vadazu", "Cannot make sure the program ends after a signal: %1."),
                    {why});
    }
    try {
        // Never joined: it waits for the program's end, or ends it.
        std::thread([d] { waitForTheEnd(d); }).detach();
    } catch (const std::system_error& error) {
        ::close(d->fd);
        if (d->signalFd >= 0)
            ::close(d->signalFd);
        delete d;
        return fill(translate("vadazu", "Cannot make sure the program ends after a signal: %1."),
                    {error.what()});
    }
    endDeadline = d;
    return {};
}

bool SignalWatcher::blockTerminationSignals() {
    const sigset_t set = terminationSignals();
    return ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

SignalWatcher::SignalWatcher(Handler onFirst, Handler onLater)
    : onFirst_(std::move(onFirst)), onLater_(std::move(onLater)) {
    const sigset_t set = terminationSignals();
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || wakeFd_ < 0) {
        error_ = fill(translate("vadazu", "Cannot watch for SIGINT, SIGTERM and SIGHUP: %1."),
                      {errorText(errno)});
        return;
    }
    thread_ = std::thread([this] { run(); });
}

SignalWatcher::~SignalWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (signalFd_ >= 0)
        ::close(signalFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void SignalWatcher::run() {
    ::pthread_setname_np(::pthread_self(), "vadazu-signals");
    // A stop request must not wait for the CPU behind a busy machine: the release of the lines
    // follows it. It sleeps in poll otherwise, so the lowest real-time priority costs nothing;
    // without the right it stays as it was.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    bool first = true;
    for (;;) {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        const int signal = static_cast<int>(info.ssi_signo);
        if (first) {
            first = false;
            armEndDeadline();
            if (onFirst_)
                onFirst_(signal);
        } else if (onLater_) {
            onLater_(signal);
        }
    }
}

}  // namespace vadazu

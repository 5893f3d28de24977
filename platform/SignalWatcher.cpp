#include "platform/SignalWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/Translate.h"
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
}  // namespace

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
            if (onFirst_)
                onFirst_(signal);
        } else if (onLater_) {
            onLater_(signal);
        }
    }
}

}  // namespace vadazu

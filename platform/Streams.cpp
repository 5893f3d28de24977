#include "platform/Streams.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/SignalWatcher.h"

namespace vadazu {

void openMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number is this one: every one below is open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    StderrLines::process();
}

namespace {
// A few hundred messages; more than the operator could ever read, less than any memory worry.
constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
}  // namespace

struct StderrLines::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<std::string> lines;
    std::size_t queuedBytes = 0;
    std::size_t dropped = 0;
    bool writing = false;
    std::thread thread;

    void run() {
        ::pthread_setname_np(::pthread_self(), "vadazu-stderr");
        // Made maybe before main blocked them for the signal watcher: they are not for us.
        SignalWatcher::blockTerminationSignals();
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !lines.empty() || dropped > 0; });
            std::string text;
            if (dropped > 0) {
                text = "vadazu: " + std::to_string(dropped) +
                       " lines for standard error were dropped while it did not take them\n";
                dropped = 0;
            }
            while (!lines.empty()) {
                queuedBytes -= lines.front().size();
                text += lines.front();
                lines.pop_front();
            }
            writing = true;
            lock.unlock();
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;  // no standard error to speak of: the lines go nowhere
                done += static_cast<std::size_t>(n);
            }
            lock.lock();
            writing = false;
            drained.notify_all();
        }
    }
};

namespace {
std::atomic<StderrLines::State*> made{nullptr};
}  // namespace

StderrLines& StderrLines::process() {
    static StderrLines* lines = [] {
        // Registered when main sets the streams up, before the fatal path's exit handler, so
        // that one runs first: the release never waits for standard error.
        std::atexit([] { StderrLines::process().drain(200); });
        return new StderrLines;
    }();
    return *lines;
}

StderrLines::State* StderrLines::state() {
    // Made on first use, so no thread exists before main has set the process up; never
    // destroyed, because its thread may be stuck in a write when the program ends.
    static State* s = [] {
        auto* fresh = new State;
        fresh->thread = std::thread([fresh] { fresh->run(); });
        fresh->thread.detach();
        made.store(fresh);
        return fresh;
    }();
    return s;
}

void StderrLines::post(std::string line) {
    State* s = state();
    line += '\n';
    {
        std::lock_guard lock(s->mutex);
        if (s->queuedBytes + line.size() > kMaxQueuedBytes) {
            ++s->dropped;
        } else {
            s->queuedBytes += line.size();
            s->lines.push_back(std::move(line));
        }
    }
    s->wake.notify_one();
}

void StderrLines::drain(int timeoutMs) {
    State* s = made.load();
    if (!s)
        return;  // nothing was ever queued
    std::unique_lock lock(s->mutex);
    s->drained.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return s->lines.empty() && !s->writing; });
}

}  // namespace vadazu

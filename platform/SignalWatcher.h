#pragma once
// SIGINT, SIGTERM and SIGHUP end the program the orderly way: the signals are blocked in every
// thread and one watcher thread receives them, so the program can post its stop (which writes
// 0 to the data register) from ordinary code instead of from a signal handler.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vadazu {

class SignalWatcher {
  public:
    using Handler = std::function<void(int signal)>;

    // Blocks the three signals in the calling thread, and so in every thread it starts later.
    // Call it first in main, before any thread (Qt's, the audio library's) exists. Returns false
    // when the mask cannot be set.
    static bool blockTerminationSignals();

    // Starts the watcher thread. `onFirst` runs on it for the first signal; `onLater`, when
    // given, for each one after (for example a second Ctrl+C while the stop hangs), else those
    // are ignored.
    explicit SignalWatcher(Handler onFirst, Handler onLater = {});
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // From the first signal on, the program ends within `limit` whatever hangs (short of
    // memory, the toolkit can wait for ever on its display): a thread started here ends it
    // then, with status 0, after releasing the lines once more. Empty when it runs, else why
    // not. Call it once, before the watcher.
    static std::string endWithinAfterTheFirstSignal(std::chrono::milliseconds limit);

    // Empty when the watcher runs, else why it could not start.
    const std::string& error() const { return error_; }

  private:
    void run();

    Handler onFirst_;
    Handler onLater_;
    int signalFd_ = -1;
    int wakeFd_ = -1;
    std::string error_;
    std::thread thread_;
};

}  // namespace vadazu

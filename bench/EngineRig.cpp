/*
 * Runs the keying engine on its own thread and turns one transmission into a list of key edges
 * with CPU and wall time. send() talks to the engine through posted actions, while the recorder,
 * called as the port is written, logs edges and raises the flag that send() polls. start() has to
 * come before send(), since it fetches the thread id whose CPU clock send() reads.
 */
#include "bench/EngineRig.h"

#include <future>
#include <thread>

namespace vadazu::bench {

EngineRig::EngineRig(int unitMs, bool tryRealtime)
    : clock_(tryRealtime),
      bus_(clock_, std::make_shared<VirtualPaddle>()),
      tone_(clock_, std::make_unique<SilentTone>()),
      keyer_(clock_, inbox_, bus_, tone_, view_),
      thread_(keyer_, inbox_),
      log_(1 << 16),
      recorder_(log_) {
    // Speed is 200 minus the unit in ms, so a 20 ms unit is speed 180.
    keyer_.setSpeed(200 - unitMs);
    bus_.setRecorder(&recorder_);
    keyer_.startUp();
}

EngineRig::~EngineRig() {
    thread_.stop();
}

void EngineRig::start() {
    thread_.start();
    std::promise<ThreadId> id;
    auto ready = id.get_future();
    // The action holds a reference to a local, so start() must wait on the future before it
    // returns.
    thread_.post([&id](Keyer&) { id.set_value(ThreadId::current()); });
    keyingThread_ = ready.get();
}

void EngineRig::Recorder::recordWrite(std::int64_t, int, int value) {
    const std::int64_t ns = monotonicNs();
    const bool down = (value & 1) != 0;
    // Writes that leave bit 0 as it was log nothing: after 3 and 2 have logged a down and an up, a
    // 0 sets finished_.
    if (down != keyDown_) {
        log_.add(ns, down);
        keyDown_ = down;
        keyed_ = true;
    } else if (value == 0 && keyed_) {
        // The sender opens every line once the buffer has run dry.
        finished_.store(true, std::memory_order_release);
    }
}

void EngineRig::Recorder::rearm() {
    log_.clear();
    keyed_ = false;
    finished_.store(false, std::memory_order_release);
}

SendResult EngineRig::send(const Text& text, std::chrono::seconds timeout) {
    SendResult r;
    // Posted rather than called, so that the log is cleared by the thread that writes it.
    thread_.post([this](Keyer&) { recorder_.rearm(); });
    // Lets the keying thread settle into its idle ticks before the clock starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = threadCpuSeconds(keyingThread_);
    thread_.post([text](Keyer& k) { k.Paste(text); });
    while (!recorder_.finished()) {
        if (std::chrono::steady_clock::now() - start > timeout) {
            r.problem = "the engine did not finish sending within " +
                        std::to_string(timeout.count()) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.cpuSeconds = threadCpuSeconds(keyingThread_) - cpu0;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.edges = log_.snapshot();
    if (log_.dropped() > 0)
        r.problem = "edge log overflowed";
    return r;
}

}  // namespace vadazu::bench

/*
 * Keys text through libcw's generator and returns the edges its callback saw, with the CPU time of
 * the generator's thread. The constructor starts the generator and sends one dot, so that the
 * callback can note its thread before send() reads that thread's CPU clock. send() lets old tones
 * run out, clears the log and enqueues from the caller's thread while edge() logs on the
 * generator's, then polls until two edges per mark have arrived. A failure in the constructor
 * stays in error_, and send() hands it back without keying.
 */
#include "bench/LibcwRig.h"

#include <libcw.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "bench/Timeline.h"

namespace vadazu::bench {

namespace {
constexpr int kToneHz = 800;

// Enqueues, waiting for room when libcw's queue is full.
template <typename F>
bool withRoom(F enqueueOne) {
    // 2000 tries 20 ms apart wait about 40 s for room; an error other than a full queue gives up
    // at once, with errno left for the caller's message.
    for (int tries = 0; tries < 2000; ++tries) {
        if (enqueueOne())
            return true;
        if (errno != EAGAIN)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
}  // namespace

LibcwRig::LibcwRig() : log_(1 << 16) {
    if (!cw_generator_new(CW_AUDIO_NULL, nullptr)) {
        error_ = std::string("libcw could not create a generator on null audio: ") +
                 std::strerror(errno);
        return;
    }
    // Set before the start is tried, so the destructor deletes the generator even when starting it
    // fails.
    open_ = true;
    cw_register_keying_callback(&LibcwRig::onKey, this);
    if (!cw_generator_start()) {
        error_ = "libcw could not start its generator";
        return;
    }
    // One element, to learn which thread the generator keys from.
    SendResult warmUp;
    cw_set_send_speed(60);
    cw_send_representation(".");
    waitForEdges(2, std::chrono::seconds(5), warmUp);
    if (!threadKnown_.load(std::memory_order_acquire))
        error_ = "libcw's generator never called the keying callback";
}

LibcwRig::~LibcwRig() {
    if (open_) {
        cw_generator_stop();
        cw_generator_delete();
    }
}

std::string LibcwRig::version() {
    return VADAZU_LIBCW_VERSION;
}

bool LibcwRig::bySpeed(int unitMs) {
    int lo = 0, hi = 0;
    cw_get_speed_limits(&lo, &hi);
    // The unit must make a whole WPM within libcw's limits: 25 ms is 48 WPM, while 35 ms does not
    // divide 1200 and 10 ms would need 120. Testing for a positive unit first keeps zero out of
    // the division.
    return unitMs > 0 && 1200 % unitMs == 0 && 1200 / unitMs >= lo && 1200 / unitMs <= hi;
}

void LibcwRig::onKey(void* self, int state) {
    static_cast<LibcwRig*>(self)->edge(state);
}

void LibcwRig::edge(int state) {
    const std::int64_t ns = monotonicNs();
    const bool down = state != 0;
    // The callback comes for each tone, so the silences queued one after another repeat the same
    // state; only changes are edges.
    if (down == keyDown_)
        return;
    keyDown_ = down;
    if (!threadKnown_.load(std::memory_order_relaxed)) {
        generatorThread_ = ThreadId::current();
        // The release store publishes generatorThread_, so whoever sees the flag with an acquire
        // load also sees the id.
        threadKnown_.store(true, std::memory_order_release);
    }
    log_.add(ns, down);
    if (const int cost = edgeCostUs_.load(); cost > 0)
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(ns + std::int64_t{cost} * 1000)));
}

bool LibcwRig::enqueue(const Text& text, int unitMs) {
    const std::vector<std::string> patterns = patternsOf(text);
    if (bySpeed(unitMs)) {
        cw_set_send_speed(1200 / unitMs);
        cw_set_gap(0);
        cw_set_weighting(50);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool ok =
                text[i] == U' '
                    ? withRoom([] { return cw_send_character(' ') != 0; })
                    : withRoom([&] { return cw_send_representation(patterns[i].c_str()) != 0; });
            if (!ok)
                return false;
        }
        return true;
    }
    // The tones libcw itself makes of a character at gap 0 and weighting 50: each mark followed
    // by one unit of space, two more after the character, and five plus two for a space.
    const int u = unitMs * 1000;
    const auto tone = [](int us, int hz) {
        return withRoom([=] { return cw_queue_tone(us, hz) != 0; });
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U' ') {
            if (!tone(5 * u, 0) || !tone(2 * u, 0))
                return false;
            continue;
        }
        for (char e : patterns[i]) {
            // With a 10 ms unit, a dash queues 30000 µs of tone and then 10000 µs of silence.
            if (!tone(e == '-' ? 3 * u : u, kToneHz) || !tone(u, 0))
                return false;
        }
        if (!tone(2 * u, 0))
            return false;
    }
    return true;
}

void LibcwRig::waitForEdges(std::size_t count, std::chrono::seconds timeout, SendResult& r) {
    const auto start = std::chrono::steady_clock::now();
    while (log_.size() < count) {
        if (std::chrono::steady_clock::now() - start > timeout) {
            r.problem =
                "libcw did not finish sending within " + std::to_string(timeout.count()) + " s";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SendResult LibcwRig::send(const Text& text, int unitMs, std::chrono::seconds timeout) {
    SendResult r;
    if (!error_.empty()) {
        r.problem = error_;
        return r;
    }
    // The log may be cleared only while its writer is quiet, so the old tones and a short pause
    // come first.
    cw_wait_for_tone_queue();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log_.clear();
    const std::size_t expected = 2 * expectedMarks(text).size();
    // Taken before enqueueing, because keying can begin while the queue is still being filled.
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = threadCpuSeconds(generatorThread_);
    if (!enqueue(text, unitMs)) {
        r.problem = std::string("libcw refused the text: ") + std::strerror(errno);
        // Drops the tones queued before the refusal, so they do not run into the next send; the
        // message is built first, while errno still holds the cause.
        cw_flush_tone_queue();
        return r;
    }
    waitForEdges(expected, timeout, r);
    r.cpuSeconds = threadCpuSeconds(generatorThread_) - cpu0;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.edges = log_.snapshot();
    return r;
}

}  // namespace vadazu::bench

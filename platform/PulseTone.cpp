/*
 * Plays one continuous mono stream through PulseAudio, in which a tone is a frequency change
 * queued with its time. open() runs connect(), which brings up the loop, the context and the
 * stream in that order; the destructor takes them down the other way round. start() and stop()
 * only post to the timeline, and fillBuffer() renders it into scratch_ when the library asks for
 * samples. The state callbacks set flags and signal the loop, which connect() waits on with the
 * library's lock held.
 */
#include "platform/PulseTone.h"

#include <pthread.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <sched.h>

#include <chrono>
#include <thread>

#include "engine/Translate.h"

namespace vadazu {

namespace {
constexpr pa_usec_t kConnectTimeoutUs = 3'000'000;
// One channel of floats makes a frame 4 bytes, which fillBuffer() relies on when it divides the
// byte count by the size of a float.
constexpr pa_sample_spec kSpec{PA_SAMPLE_FLOAT32NE, PulseTone::kSampleRate, 1};

// Key changes and renders are both stamped from this clock, so the timeline can compare them, and
// setting the system time does not shift them.
std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

PulseTone::PulseTone() = default;

// The constructor is private, so make_unique cannot reach it. When connect() fails, leaving this
// function destroys the object, and the destructor frees whatever had been set up by then.
std::unique_ptr<PulseTone> PulseTone::open(std::string& message, int targetLatencyMs) {
    std::unique_ptr<PulseTone> tone(new PulseTone());
    const std::string why = tone->connect(targetLatencyMs);
    if (!why.empty()) {
        message = fill(translate("vadazu",
                                 "The sound card side tone is not available: %1. Check that "
                                 "PulseAudio or PipeWire runs for your user (pactl info) and "
                                 "that an output device is present."),
                       {why});
        return nullptr;
    }
    message.clear();
    return tone;
}

void PulseTone::onContextState(pa_context* context, void* self) {
    auto* t = static_cast<PulseTone*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            t->contextReady_ = true;
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            t->contextFailed_ = true;
            // Unlike the plain flags, which connect() reads under the lock, this one is atomic:
            // latencyUs() and the settling loop read it without the lock, and it also records a
            // connection lost long after start-up.
            t->broken_.store(true);
            break;
        default:
            break;
    }
    pa_threaded_mainloop_signal(t->loop_, 0);
}

void PulseTone::onStreamState(pa_stream* stream, void* self) {
    auto* t = static_cast<PulseTone*>(self);
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            t->streamReady_ = true;
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            t->streamFailed_ = true;
            t->broken_.store(true);
            break;
        default:
            break;
    }
    pa_threaded_mainloop_signal(t->loop_, 0);
}

void PulseTone::onWrite(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseTone*>(self)->fillBuffer(bytes);
}

void PulseTone::start(double frequencyHz) {
    timeline_.post(steadyUs(), frequencyHz);
}

// A frequency of zero stands for silence; the stream itself keeps running.
void PulseTone::stop() {
    timeline_.post(steadyUs(), 0.0);
}

// Runs on the library's thread for each request: 3840 bytes, for example, are 960 frames, or 20 ms
// at 48000 Hz.
void PulseTone::fillBuffer(std::size_t bytes) {
    if (!threadPrepared_) {
        // The library's thread makes the samples: the lowest real-time priority, where the
        // system grants it, keeps a busy desktop from starving the stream.
        threadPrepared_ = true;
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        // The result is ignored on purpose: where the system refuses, the samples are still made
        // at the thread's present priority.
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    // The whole request in one piece: the timeline measures its distance per request.
    const std::size_t frames = bytes / sizeof(float);
    if (scratch_.size() < frames)
        scratch_.resize(frames);
    timeline_.render(scratch_.data(), frames, steadyUs());
    // With no free callback the library copies the samples, so scratch_ can be reused at the next
    // request.
    pa_stream_write(stream_, scratch_.data(), frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

// Called with the library's lock held.
void PulseTone::waitReady(const bool& ready, const bool& failed) {
    // The wait gives up the lock while it sleeps, which lets the callbacks run and change the
    // flags. They come in by reference because copies would never change here, and they are tested
    // again after each wake-up since a signal does not say what happened.
    while (!ready && !failed && !timedOut_)
        pa_threaded_mainloop_wait(loop_);
}

std::string PulseTone::connect(int targetLatencyMs) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return translate("vadazu", "the audio library could not start");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "vadazu");
    if (!context_)
        return translate("vadazu", "the audio library could not start");
    // Set before connecting, so that no state change is missed.
    pa_context_set_state_callback(context_, &PulseTone::onContextState, this);
    // Never spawns a sound server of its own: where none runs, the side tone goes elsewhere.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return systemText(pa_strerror(pa_context_errno(context_)));
    if (pa_threaded_mainloop_start(loop_) < 0)
        return translate("vadazu", "the audio library could not start");

    // The loop's thread runs from here on, so the context and the stream are touched only under
    // this lock.
    pa_threaded_mainloop_lock(loop_);
    // One timer bounds both waits together: if the context takes 2 s to become ready, the stream
    // has 1 s left.
    pa_time_event* timeout = pa_context_rttime_new(
        context_, pa_rtclock_now() + kConnectTimeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* t = static_cast<PulseTone*>(self);
            t->timedOut_ = true;
            pa_threaded_mainloop_signal(t->loop_, 0);
        },
        this);
    std::string why;
    waitReady(contextReady_, contextFailed_);
    if (!contextReady_) {
        why = timedOut_ ? translate("vadazu", "the sound server did not answer")
                        : systemText(pa_strerror(pa_context_errno(context_)));
    } else {
        stream_ = pa_stream_new(context_, "side tone", &kSpec, nullptr);
        if (!stream_) {
            why = systemText(pa_strerror(pa_context_errno(context_)));
        } else {
            pa_stream_set_state_callback(stream_, &PulseTone::onStreamState, this);
            pa_stream_set_write_callback(stream_, &PulseTone::onWrite, this);
            pa_stream_set_underflow_callback(
                stream_,
                [](pa_stream*, void* self) { ++static_cast<PulseTone*>(self)->underruns_; }, this);
            // Room for any request the server makes, so the audio thread need not allocate.
            scratch_.resize(kSampleRate / 4);
            pa_buffer_attr attr{};
            attr.maxlength = static_cast<std::uint32_t>(-1);
            // In bytes: the default 15 ms is 720 frames, so 2880 bytes.
            attr.tlength = static_cast<std::uint32_t>(
                pa_usec_to_bytes(static_cast<pa_usec_t>(targetLatencyMs) * 1000, &kSpec));
            // Plays at once and never pauses to refill: the stream is a continuous signal.
            attr.prebuf = 0;
            attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(2000, &kSpec));
            attr.fragsize = static_cast<std::uint32_t>(-1);
            // With latency adjustment the server counts tlength as the whole latency, not just its
            // own buffer. The two timing flags keep fresh figures coming for latencyUs().
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                              PA_STREAM_INTERPOLATE_TIMING |
                                                              PA_STREAM_AUTO_TIMING_UPDATE);
            if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
                why = systemText(pa_strerror(pa_context_errno(context_)));
            } else {
                waitReady(streamReady_, streamFailed_);
                if (!streamReady_) {
                    why = timedOut_ ? translate("vadazu", "the sound server did not open a stream")
                                    : systemText(pa_strerror(pa_context_errno(context_)));
                }
            }
        }
    }
    // Freed under the lock, as the timer belongs to the running loop, and on every path that
    // created it, whether it has fired or not.
    if (timeout)
        pa_threaded_mainloop_get_api(loop_)->time_free(timeout);
    pa_threaded_mainloop_unlock(loop_);
    if (!why.empty())
        return why;
    // The first samples of a stream come in a burst: let the timeline find its distance now,
    // so it does not move in the middle of the first elements.
    for (int i = 0; i < 100 && !timeline_.settled() && !broken_.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

std::int64_t PulseTone::latencyUs() {
    if (!stream_ || broken_.load())
        return -1;
    pa_threaded_mainloop_lock(loop_);
    pa_usec_t usec = 0;
    int negative = 0;
    const int r = pa_stream_get_latency(stream_, &usec, &negative);
    pa_threaded_mainloop_unlock(loop_);
    if (r < 0)
        return -1;
    // The library gives the size and the sign apart.
    return negative ? -static_cast<std::int64_t>(usec) : static_cast<std::int64_t>(usec);
}

PulseTone::~PulseTone() {
    // Called without the lock, since stopping waits for the loop's thread to end.
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    // The library's thread has ended: nothing else touches these now.
    if (stream_) {
        // The callbacks go first: disconnecting changes the state and would otherwise call back
        // into an object being destroyed. The stream goes before its context, and the loop last
        // because both use it.
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

}  // namespace vadazu

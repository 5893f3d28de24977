#pragma once
// The side tone on the sound card, through the PulseAudio client library (which PipeWire
// desktops serve as well). One stream runs for the whole session, silent between tones, so a
// tone starts within the stream's small buffer; the samples are made on the library's own
// thread, each key-down and key-up on the sample of its time. start() and stop() only queue
// the change with its time, from one thread: the keying thread never waits on audio.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Tone.h"
#include "platform/SideToneTimeline.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace vadazu {

class PulseTone : public ToneOutput {
  public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kTargetLatencyMs = 15;

    // Connects to the sound server and starts the silent stream. Null and a message for the
    // operator when it cannot (no server, no output). Blocks for at most a few seconds: call it
    // at start-up, never on the keying thread.
    static std::unique_ptr<PulseTone> open(std::string& message,
                                           int targetLatencyMs = kTargetLatencyMs);
    ~PulseTone() override;
    PulseTone(const PulseTone&) = delete;
    PulseTone& operator=(const PulseTone&) = delete;

    std::string name() const override { return "soundcard"; }
    void start(double frequencyHz) override;
    void stop() override;

    // The output latency the server reports (stream buffer and device), in us; -1 when it
    // cannot tell. Takes the library's lock briefly: not for the keying thread.
    std::int64_t latencyUs();
    // How often the server ran out of samples (each one a gap in the tone).
    int underruns() const { return underruns_.load(); }

  private:
    PulseTone();
    std::string connect(int targetLatencyMs);
    void waitReady(const bool& ready, const bool& failed);
    void fillBuffer(std::size_t bytes);

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool contextReady_ = false;
    bool contextFailed_ = false;
    bool streamReady_ = false;
    bool streamFailed_ = false;
    bool timedOut_ = false;
    SideToneTimeline timeline_{kSampleRate};
    std::vector<float> scratch_;  // the audio thread's
    bool threadPrepared_ = false;
    std::atomic<bool> broken_{false};
    std::atomic<int> underruns_{0};
};

}  // namespace vadazu

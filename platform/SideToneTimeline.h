#pragma once
// Puts the side tone's key-down and key-up on the exact sample that matches their time, so the
// tone's elements are as long as the keyer keyed them, whenever the sound server happens to
// ask for samples. Each sample stands for a moment of the monotonic clock, a fixed distance
// behind the requests: an event that comes in before its sample is made lands on it exactly.
// That distance is moved only while the tone is silent, so a sounding element never stretches.
//
// post() is for one thread (the keying thread) and never blocks or allocates; render() for the
// audio thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/SideToneGenerator.h"

namespace vadazu {

class SideToneTimeline {
  public:
    // How far behind the requests the samples run at least.
    static constexpr std::int64_t kMarginUs = 1500;
    // The extra distance is measured over windows this long, and given back when it exceeds
    // the slack.
    static constexpr std::int64_t kWindowUs = 100'000;
    static constexpr std::int64_t kSlackUs = 2000;

    explicit SideToneTimeline(int sampleRate);

    // The tone from `atUs` on (0 or a silent frequency: off). Steady-clock microseconds.
    void post(std::int64_t atUs, double frequencyHz);
    // `frames` samples, asked for at `nowUs`.
    void render(float* out, std::size_t frames, std::int64_t nowUs);

    // The last request's distance from the samples' own time, for diagnostics.
    std::int64_t lagUs() const { return lastLagUs_.load(); }
    bool silent() const { return generator_.silent(); }
    // True once a whole window ran without latency to give back: from then on the distance
    // moves only if the sound server's timing changes. A stream settles before keying starts.
    bool settled() const { return settled_.load(); }

  private:
    struct Event {
        std::int64_t atUs;
        double frequencyHz;
    };
    static constexpr std::size_t kCapacity = 256;

    std::int64_t frameOf(std::int64_t us) const;
    std::int64_t timeOf(std::int64_t frame) const;
    void shift(std::int64_t lagUs);
    void adjust(std::int64_t lagUs, std::int64_t nowUs);
    const Event* peek() const;
    void pop();

    SideToneGenerator generator_;
    int rate_;
    // Audio thread only.
    std::int64_t written_ = 0;
    bool anchored_ = false;
    std::int64_t anchorFrame_ = 0;
    std::int64_t anchorUs_ = 0;
    std::int64_t windowStartUs_ = 0;
    std::int64_t windowMinLagUs_ = 0;
    // The ring between the two threads.
    std::array<Event, kCapacity> ring_{};
    std::atomic<std::size_t> head_{0};  // next to read
    std::atomic<std::size_t> tail_{0};  // next to write
    // When the ring is full (the audio thread stalled), the newest wish still gets through.
    std::atomic<double> overflowHz_{0.0};
    std::atomic<bool> overflow_{false};
    std::atomic<std::int64_t> lastLagUs_{0};
    std::atomic<bool> settled_{false};
};

}  // namespace vadazu

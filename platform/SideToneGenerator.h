#pragma once
// The side tone's samples: a sine that fades in and out with raised-cosine edges, so keying
// never clicks, and whose phase runs on across frequency changes. A frequency at or above
// 20000 Hz, one the sample rate cannot carry without aliasing, or one that is not positive
// gives silence.
#include <cstddef>

namespace vadazu {

class SideToneGenerator {
  public:
    static constexpr double kEdgeMs = 4.0;

    explicit SideToneGenerator(int sampleRate, double edgeMs = kEdgeMs, float amplitude = 0.5f);

    // The tone to sound from the next sample on; 0 (or any silent frequency) fades it out.
    void set(double frequencyHz);
    void render(float* out, std::size_t frames);

    // True once a fade-out has ended: the output is exactly 0.
    bool silent() const { return edgePos_ == 0 && !on_; }
    bool audible(double frequencyHz) const;
    int sampleRate() const { return rate_; }

  private:
    int rate_;
    int edgeSamples_;
    float amplitude_;
    double frequencyHz_ = 0.0;
    double phase_ = 0.0;  // in cycles, 0..1
    int edgePos_ = 0;     // 0 silent .. edgeSamples_ full
    bool on_ = false;
};

}  // namespace vadazu

#pragma once
// The side tone. Beep starts a timed tone and returns; Wait answers true once the tone has
// sounded for its duration. Timing comes from the keyer's clock, never from the audio path:
// the output only follows.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Clock.h"

namespace vadazu {

// Frequencies from here up are never played; the sound toggle uses 40000 Hz to silence.
inline constexpr double kSilentFromHz = 20000.0;

class ToneOutput {
  public:
    virtual ~ToneOutput() = default;
    virtual std::string name() const = 0;
    // Starts sounding at once and returns at once; never blocks the keying thread.
    virtual void start(double frequencyHz) = 0;
    virtual void stop() = 0;
};

class SilentTone : public ToneOutput {
  public:
    std::string name() const override { return "off"; }
    void start(double) override {}
    void stop() override {}
};

class Tone {
  public:
    Tone(Clock& clock, std::unique_ptr<ToneOutput> output);

    void Beep(float frequencyHz, std::int32_t durationMs);
    // The same, its duration measured from `startUs` (when its key-down was due), not from now.
    void Beep(float frequencyHz, std::int32_t durationMs, std::int64_t startUs);
    bool Wait();
    // Silences the output now, whatever is sounding.
    void stop();

    std::int64_t endUs() const { return endUs_; }
    void setOutput(std::unique_ptr<ToneOutput> output);

  private:
    Clock& clock_;
    std::unique_ptr<ToneOutput> output_;
    std::int64_t endUs_ = 0;
    bool sounding_ = false;
};

}  // namespace vadazu

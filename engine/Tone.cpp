#include "engine/Tone.h"

namespace vadazu {

Tone::Tone(Clock& clock, std::unique_ptr<ToneOutput> output)
    : clock_(clock), output_(output ? std::move(output) : std::make_unique<SilentTone>()) {}

void Tone::setOutput(std::unique_ptr<ToneOutput> output) {
    stop();
    output_ = output ? std::move(output) : std::make_unique<SilentTone>();
}

void Tone::Beep(float frequencyHz, std::int32_t durationMs) {
    Beep(frequencyHz, durationMs, clock_.nowUs());
}

void Tone::Beep(float frequencyHz, std::int32_t durationMs, std::int64_t startUs) {
    // A tone of no length has already ended.
    endUs_ = startUs + (durationMs > 0 ? std::int64_t{durationMs} * 1000 : 0);
    if (durationMs <= 0) {
        stop();
        return;
    }
    // Out of hearing or not a frequency: silent, but timed all the same.
    if (frequencyHz > 0.0f && frequencyHz < kSilentFromHz) {
        output_->start(frequencyHz);
        sounding_ = true;
    } else {
        stop();
    }
}

bool Tone::Wait() {
    if (clock_.nowUs() < endUs_)
        return false;
    stop();
    return true;
}

void Tone::stop() {
    if (sounding_)
        output_->stop();
    sounding_ = false;
}

}  // namespace vadazu

#include "platform/SideToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Tone.h"

namespace vadazu {

SideToneGenerator::SideToneGenerator(int sampleRate, double edgeMs, float amplitude)
    : rate_(sampleRate),
      edgeSamples_(std::max(1, static_cast<int>(std::lround(edgeMs * sampleRate / 1000.0)))),
      amplitude_(amplitude) {}

bool SideToneGenerator::audible(double frequencyHz) const {
    // Below 0.45 of the rate the tone and its keying sidebands stay clear of the fold-over.
    return std::isfinite(frequencyHz) && frequencyHz > 0.0 && frequencyHz < kSilentFromHz &&
           frequencyHz < 0.45 * rate_;
}

void SideToneGenerator::set(double frequencyHz) {
    if (audible(frequencyHz)) {
        frequencyHz_ = frequencyHz;
        on_ = true;
    } else {
        // The fade-out keeps the frequency that was sounding.
        on_ = false;
    }
}

void SideToneGenerator::render(float* out, std::size_t frames) {
    const double step = frequencyHz_ / rate_;
    for (std::size_t i = 0; i < frames; ++i) {
        if (on_ && edgePos_ < edgeSamples_) {
            ++edgePos_;
        } else if (!on_ && edgePos_ > 0) {
            --edgePos_;
        }
        if (edgePos_ == 0) {
            out[i] = 0.0f;
            continue;
        }
        const double x = static_cast<double>(edgePos_) / edgeSamples_;
        const double envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * x);
        out[i] =
            static_cast<float>(amplitude_ * envelope * std::sin(2.0 * std::numbers::pi * phase_));
        phase_ += step;
        if (phase_ >= 1.0)
            phase_ -= 1.0;
    }
    // A silent generator starts its next tone from phase 0, at a zero crossing.
    if (silent())
        phase_ = 0.0;
}

}  // namespace vadazu

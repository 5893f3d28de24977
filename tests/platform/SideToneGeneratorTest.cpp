/*
 * Checks the generated tone by its samples: soft edges, no clicks, the right pitch, and silence
 * for frequencies that must not sound. A test sets a frequency, renders samples and measures them
 * by peak, largest step or zero crossings. The generator carries its state from one render to the
 * next, so the results of successive run() calls on it form one continuous signal and can be
 * joined before measuring.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/SideToneGenerator.h"

namespace vadazu::test {
namespace {

constexpr int kRate = 48000;
constexpr float kAmplitude = 0.5f;

std::vector<float> run(SideToneGenerator& g, double ms) {
    std::vector<float> out(static_cast<std::size_t>(ms * kRate / 1000.0));
    // Odd block sizes, as a sound server asks for them.
    for (std::size_t at = 0; at < out.size();) {
        // The last block is whatever remains: 50 ms is 2400 samples, so 64 blocks of 37 and one of
        // 32.
        const std::size_t n = std::min<std::size_t>(37, out.size() - at);
        g.render(out.data() + at, n);
        at += n;
    }
    return out;
}

// Covers from up to but not including to, which must not exceed the size; an empty range gives 0.
float peak(const std::vector<float>& s, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        p = std::max(p, std::abs(s[i]));
    return p;
}

float largestStep(const std::vector<float>& s) {
    float step = 0.0f;
    for (std::size_t i = 1; i < s.size(); ++i)
        step = std::max(step, std::abs(s[i] - s[i - 1]));
    return step;
}

// The frequency from the zero crossings of a steady stretch, to a fraction of a hertz.
double measuredHz(const std::vector<float>& s) {
    std::vector<double> ups;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // Interpolates between the two samples: -0.25 then 0.75 puts the crossing 0.25 of a
            // sample after the first. The signs differ, so the divisor is never zero.
            ups.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
        }
    }
    if (ups.size() < 2)
        return 0.0;
    // N crossings span N - 1 periods: 11 of them over 480 samples give 10 * 48000 / 480 = 1000 Hz.
    return static_cast<double>(ups.size() - 1) * kRate / (ups.back() - ups.front());
}

TEST(SideToneGenerator, RisesAndFallsWithRaisedCosineEdges) {
    SideToneGenerator g(kRate);
    const auto edge = static_cast<std::size_t>(SideToneGenerator::kEdgeMs * kRate / 1000);
    g.set(700);
    std::vector<float> s = run(g, 50);
    g.set(0);
    std::vector<float> tail = run(g, 10);
    // Joined so that largestStep also sees the step where the key goes up.
    s.insert(s.end(), tail.begin(), tail.end());

    // Raised cosine: a quarter into the edge the envelope is at 0.15, half-way at 0.5.
    EXPECT_LT(peak(s, 0, edge / 4), 0.15f * kAmplitude) << "starts softly";
    EXPECT_LT(peak(s, 0, edge / 2), 0.51f * kAmplitude);
    // 200 samples hold almost three cycles of 700 Hz, so the window is sure to include a crest.
    EXPECT_NEAR(peak(s, edge, edge + 200), kAmplitude, 0.01f) << "full after the edge";
    const std::size_t off = static_cast<std::size_t>(50 * kRate / 1000);
    EXPECT_NEAR(peak(s, off - 200, off), kAmplitude, 0.01f);
    EXPECT_EQ(peak(s, off + edge, s.size()), 0.0f) << "silent after the falling edge";
    EXPECT_TRUE(g.silent());
    // No click: no step larger than the steepest of the sine itself.
    const float sineStep = static_cast<float>(2 * std::numbers::pi * 700 / kRate) * kAmplitude;
    EXPECT_LE(largestStep(s), sineStep * 1.01f);
}

TEST(SideToneGenerator, KeyingFastAndChangingPitchNeverClicks) {
    SideToneGenerator g(kRate);
    std::vector<float> s;
    // Elements shorter than an edge, a key-up in the middle of a rise, a new pitch mid-tone.
    for (auto [hz, ms] : std::vector<std::pair<double, double>>{
             {700, 2}, {0, 1}, {700, 30}, {1500, 30}, {0, 3}, {1500, 1}, {40000, 10}}) {
        g.set(hz);
        std::vector<float> part = run(g, ms);
        s.insert(s.end(), part.begin(), part.end());
    }
    // 1500 Hz is the highest pitch that sounds here, so its slope bounds every step; 40000 is
    // silence and leaves the generator silent at the end.
    const float sineStep = static_cast<float>(2 * std::numbers::pi * 1500 / kRate) * kAmplitude;
    EXPECT_LE(largestStep(s), sineStep * 1.01f);
    EXPECT_TRUE(g.silent());
}

TEST(SideToneGenerator, SoundsTheFrequencyAsked) {
    for (double hz : {100.0, 700.0, 1234.5, 2000.0, 10000.0}) {
        SideToneGenerator g(kRate);
        g.set(hz);
        std::vector<float> s = run(g, 500);
        // Drops 10 ms; the 23520 samples left still hold 49 cycles at 100 Hz.
        s.erase(s.begin(), s.begin() + 480);  // past the edge
        EXPECT_NEAR(measuredHz(s), hz, 0.1) << hz;
    }
}

struct SilentCase {
    double hz;
    int rate;
    const char* why;
};

class SideToneSilence : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SideToneSilence, PlaysNothingAtAll) {
    SideToneGenerator g(GetParam().rate);
    g.set(GetParam().hz);
    std::vector<float> s(4800);
    g.render(s.data(), s.size());
    EXPECT_EQ(peak(s, 0, s.size()), 0.0f) << GetParam().why;
}

// 10000 Hz is under half of 22050 yet must be silent, while at 48000 it must sound: the limit
// depends on the rate.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, SideToneSilence,
    ::testing::Values(SilentCase{20000, kRate, "the limit of hearing"},
                      SilentCase{40000, kRate, "the sound toggle's silence"},
                      SilentCase{0, kRate, "no frequency"},
                      SilentCase{-700, kRate, "not a frequency"},
                      SilentCase{std::numeric_limits<double>::quiet_NaN(), kRate, "NaN"},
                      SilentCase{std::numeric_limits<double>::infinity(), kRate, "infinity"},
                      SilentCase{10000, 22050, "would alias at a low rate"}));

TEST(SideToneGenerator, ASilentFrequencyDuringAToneFadesItOut) {
    SideToneGenerator g(kRate);
    g.set(700);
    run(g, 20);
    g.set(40000);
    std::vector<float> s = run(g, 10);
    // Ten samples are only about 0.15 of a cycle at 700 Hz and can miss the crest, hence the low
    // threshold.
    EXPECT_GT(peak(s, 0, 10), 0.4f * kAmplitude) << "fades, does not cut";
    EXPECT_EQ(peak(s, 200, s.size()), 0.0f);
}

}  // namespace
}  // namespace vadazu::test

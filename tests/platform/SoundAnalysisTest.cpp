// Checks the recording of the sound server's monitor made while SoundPlayer played: the pitch,
// the silence of 40000 Hz, the length of every keyed span, and an independent decoder's
// reading of "PARIS". Run by sound_card_test.sh, which makes the recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vadazu::test {
namespace {

constexpr double kRate = 48000.0;
// Span lengths and gaps must match what was asked within this many ms.
constexpr double kToleranceMs = 3.0;

std::string soundDir() {
    const char* dir = std::getenv("VADAZU_SOUND_DIR");
    return dir ? dir : "";
}

std::vector<double> loadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<double> samples;
    std::int16_t s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        samples.push_back(s / 32768.0);
    return samples;
}

struct Span {
    double startMs;
    double endMs;
    double lengthMs() const { return endMs - startMs; }
};

// Keyed spans: where the tone's power, averaged over a centred 2 ms window, exceeds a quarter
// of the loudest (half the amplitude). The window is symmetric and so are the raised-cosine
// edges, so a span measured this way is as long as the tone was keyed.
std::vector<Span> findSpans(const std::vector<double>& x) {
    const std::size_t w = static_cast<std::size_t>(0.002 * kRate);
    std::vector<double> power(x.size(), 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += x[i] * x[i];
        if (i >= w)
            sum -= x[i - w] * x[i - w];
        if (i >= w / 2)
            power[i - w / 2] = sum / static_cast<double>(w);
    }
    double loudest = 0.0;
    for (double p : power)
        loudest = std::max(loudest, p);
    std::vector<Span> spans;
    if (loudest < 1e-6)
        return spans;
    const double threshold = loudest / 4.0;
    bool on = false;
    double start = 0.0;
    for (std::size_t i = 1; i < power.size(); ++i) {
        const bool above = power[i] >= threshold;
        if (above == on)
            continue;
        // Interpolated crossing, to a fraction of a sample.
        const double t = (static_cast<double>(i) - 1.0 +
                          (threshold - power[i - 1]) / (power[i] - power[i - 1])) /
                         kRate * 1000.0;
        if (above) {
            start = t;
        } else {
            spans.push_back({start, t});
        }
        on = above;
    }
    return spans;
}

// The pitch from the zero crossings in the steady middle of a span.
double pitchHz(const std::vector<double>& x, const Span& span) {
    const auto from = static_cast<std::size_t>((span.startMs + 10) * kRate / 1000);
    const auto to = static_cast<std::size_t>((span.endMs - 10) * kRate / 1000);
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * kRate / (last - first);
}

struct Asked {
    double startMs;
    double endMs;
    double hz;
};

std::vector<Asked> loadTones(const std::string& path) {
    std::ifstream in(path);
    std::vector<Asked> asked;
    double us = 0;
    double hz = 0;
    while (in >> us >> hz) {
        if (hz > 0) {
            asked.push_back({us / 1000.0, 0, hz});
        } else if (!asked.empty()) {
            asked.back().endMs = us / 1000.0;
        }
    }
    return asked;
}

// Key-down spans of the keying record: bit 0 of the data register at 888.
std::vector<Span> loadKeying(const std::string& path) {
    std::ifstream in(path);
    std::vector<Span> spans;
    double us = 0;
    int address = 0;
    int value = 0;
    bool down = false;
    // A line's first three columns: time, address, value (the fourth, how late, is not needed).
    for (std::string line; std::getline(in, line);) {
        if (!(std::istringstream(line) >> us >> address >> value) || address != 888)
            continue;
        const bool key = (value & 1) != 0;
        if (key && !down)
            spans.push_back({us / 1000.0, 0});
        if (!key && down)
            spans.back().endMs = us / 1000.0;
        down = key;
    }
    return spans;
}

class Recording : public ::testing::Test {
  protected:
    void SetUp() override {
        if (soundDir().empty())
            GTEST_FAIL() << "VADAZU_SOUND_DIR is not set: run sound_card_test.sh";
    }
};

TEST_F(Recording, TonesHaveTheirPitchAndLengthAnd40000HzIsSilent) {
    const std::vector<double> x = loadRaw(soundDir() + "/tones.raw");
    const std::vector<Asked> asked = loadTones(soundDir() + "/tones.txt");
    ASSERT_EQ(asked.size(), 3u);
    ASSERT_GT(x.size(), static_cast<std::size_t>(kRate)) << "the recording is too short";
    const std::vector<Span> spans = findSpans(x);
    // 700 Hz and 1500 Hz sound; 40000 Hz between them leaves nothing at all.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(pitchHz(x, spans[0]), 700.0, 2.0);
    EXPECT_NEAR(pitchHz(x, spans[1]), 1500.0, 2.0);
    EXPECT_NEAR(spans[0].lengthMs(), asked[0].endMs - asked[0].startMs, kToleranceMs);
    EXPECT_NEAR(spans[1].lengthMs(), asked[2].endMs - asked[2].startMs, kToleranceMs);
    EXPECT_NEAR(spans[1].startMs - spans[0].startMs, asked[2].startMs - asked[0].startMs,
                kToleranceMs);
    double quietest = 0.0;
    const auto from = static_cast<std::size_t>((spans[0].endMs + 10) * kRate / 1000);
    const auto to = static_cast<std::size_t>((spans[1].startMs - 10) * kRate / 1000);
    for (std::size_t i = from; i < to; ++i)
        quietest = std::max(quietest, std::abs(x[i]));
    EXPECT_LT(quietest, 1e-3) << "something sounded while 40000 Hz was asked for";
}

TEST_F(Recording, ParisIsKeyedAsTheKeyingRecordSays) {
    const std::vector<double> x = loadRaw(soundDir() + "/paris.raw");
    const std::vector<Span> keyed = loadKeying(soundDir() + "/keying.txt");
    const std::vector<Span> heard = findSpans(x);
    // P .--.  A .-  R .-.  I ..  S ...
    ASSERT_EQ(keyed.size(), 14u);
    ASSERT_EQ(heard.size(), keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        EXPECT_NEAR(heard[i].lengthMs(), keyed[i].lengthMs(), kToleranceMs) << "element " << i;
        EXPECT_NEAR(pitchHz(x, heard[i]), 700.0, 5.0) << "element " << i;
        if (i > 0) {
            EXPECT_NEAR(heard[i].startMs - heard[i - 1].endMs,
                        keyed[i].startMs - keyed[i - 1].endMs, kToleranceMs)
                << "gap before element " << i;
        }
    }
}

TEST_F(Recording, AnIndependentDecoderHearsParis) {
    const std::string command = "sox -q -t raw -r 48000 -e signed -b 16 -c 1 '" + soundDir() +
                                "/paris.raw' -t raw -r 22050 -e signed -b 16 -c 1 - | "
                                "multimon-ng -q -c -a MORSE_CW -t raw - 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << out;
    std::string letters;
    for (char c : out) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            letters += static_cast<char>(std::toupper(c));
    }
    EXPECT_EQ(letters, "PARIS") << "multimon-ng heard: " << out;
}

}  // namespace
}  // namespace vadazu::test

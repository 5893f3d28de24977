#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/SideToneTimeline.h"

namespace vadazu::test {
namespace {

constexpr int kRate = 48000;
constexpr double kHz = 1001.0;  // never an exact zero of the sine on a sample
const int kEdge = static_cast<int>(SideToneGenerator::kEdgeMs * kRate / 1000);

struct Request {
    std::int64_t atUs;
    std::size_t frames;
};

// Plays events against a sound server's requests: an event is posted when its time has come,
// so it is there for every request made after it.
std::vector<float> play(SideToneTimeline& timeline, const std::vector<Request>& requests,
                        std::vector<std::pair<std::int64_t, double>> events) {
    std::vector<float> out;
    std::size_t next = 0;
    for (const Request& r : requests) {
        while (next < events.size() && events[next].first <= r.atUs) {
            timeline.post(events[next].first, events[next].second);
            ++next;
        }
        std::vector<float> block(r.frames);
        timeline.render(block.data(), block.size(), r.atUs);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

double framesOf(std::int64_t us) {
    return static_cast<double>(us) * kRate / 1e6;
}

struct Element {
    std::int64_t onFrame;
    std::int64_t offFrame;
};

// Where each tone was switched on and off, from the samples: the sine starts at phase 0 on the
// frame after the key-down, and the falling edge reaches 0 one edge after the key-up.
std::vector<Element> elements(const std::vector<float>& s) {
    std::vector<Element> found;
    bool sounding = false;
    std::int64_t lastLoud = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool loud = s[i] != 0.0f;
        if (loud && !sounding)
            found.push_back({static_cast<std::int64_t>(i) - 1, 0});
        if (loud)
            lastLoud = static_cast<std::int64_t>(i);
        if (!loud && sounding && static_cast<std::int64_t>(i) - lastLoud > 2) {
            found.back().offFrame = lastLoud + 2 - kEdge;
            sounding = false;
            continue;
        }
        if (loud)
            sounding = true;
    }
    return found;
}

std::vector<Request> requests(std::int64_t untilUs, std::int64_t firstUs, std::int64_t periodUs,
                              const std::vector<std::size_t>& sizes,
                              const std::vector<std::int64_t>& jitterUs) {
    std::vector<Request> out;
    std::size_t k = 0;
    for (std::int64_t t = firstUs; t < untilUs; t += periodUs, ++k) {
        out.push_back({t + jitterUs[k % jitterUs.size()], sizes[k % sizes.size()]});
    }
    return out;
}

// "a" at 20 WPM and a dash of 180 ms, starting at `startUs`.
std::vector<std::pair<std::int64_t, double>> keying(std::int64_t startUs) {
    std::vector<std::pair<std::int64_t, double>> e;
    std::int64_t t = startUs;
    for (std::int64_t lengthMs : {60, 180, 60, 60, 180}) {
        e.push_back({t, kHz});
        e.push_back({t + lengthMs * 1000, 0.0});
        t += (lengthMs + 60) * 1000;
    }
    return e;
}

struct Server {
    const char* name;
    std::int64_t firstUs;  // the first request, made when the stream starts
    std::int64_t periodUs;
    std::vector<std::size_t> sizes;
    std::vector<std::int64_t> jitterUs;
};

class TimelineAgainstServer : public ::testing::TestWithParam<Server> {};

TEST_P(TimelineAgainstServer, ElementsAndGapsKeepTheirLengthToTheSample) {
    const Server& s = GetParam();
    SideToneTimeline timeline(kRate);
    std::vector<Request> reqs{{0, 288}};  // a stream's first request fills its buffer
    for (const Request& r : requests(3'000'000, s.firstUs, s.periodUs, s.sizes, s.jitterUs))
        reqs.push_back(r);
    const auto events = keying(1'000'000);
    const std::vector<Element> heard = elements(play(timeline, reqs, events));
    ASSERT_EQ(heard.size(), events.size() / 2);
    EXPECT_TRUE(timeline.settled());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const std::int64_t onUs = events[2 * i].first;
        const std::int64_t offUs = events[2 * i + 1].first;
        EXPECT_NEAR(static_cast<double>(heard[i].offFrame - heard[i].onFrame),
                    framesOf(offUs - onUs), 1)
            << "element " << i;
        if (i > 0) {
            const std::int64_t gapUs = onUs - events[2 * i - 1].first;
            EXPECT_NEAR(static_cast<double>(heard[i].onFrame - heard[i - 1].offFrame),
                        framesOf(gapUs), 1)
                << "gap before element " << i;
        }
    }
    // The samples run only a little behind the requests once settled.
    EXPECT_GE(timeline.lagUs(), 0);
    EXPECT_LE(timeline.lagUs(), SideToneTimeline::kMarginUs + SideToneTimeline::kSlackUs +
                                    *std::max_element(s.jitterUs.begin(), s.jitterUs.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TimelineAgainstServer,
    ::testing::Values(Server{"Steady3ms", 3000, 3000, {144}, {0}},
                      Server{"UnevenBlocks", 5500, 5500, {192, 264, 336, 264}, {0, 400, -300}},
                      Server{"LateStart", 40'000, 3000, {144}, {0, 900, 200, -500, 100}},
                      Server{"Bursts", 10'000, 10'000, {480}, {0, 2000, 0, 3000}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SideToneTimeline, AnEventTooLateForItsSampleSoundsAtOnce) {
    SideToneTimeline timeline(kRate);
    std::vector<float> block(480);
    timeline.render(block.data(), block.size(), 0);
    timeline.render(block.data(), block.size(), 10'000);
    // Its samples were made already; the tone starts with the next request.
    timeline.post(5'000, kHz);
    timeline.render(block.data(), block.size(), 20'000);
    EXPECT_EQ(block[0], 0.0f);
    EXPECT_NE(block[1], 0.0f);
}

TEST(SideToneTimeline, AFullQueueStillEndsWithTheLastWish) {
    SideToneTimeline timeline(kRate);
    std::vector<float> block(4800);
    timeline.render(block.data(), block.size(), 0);
    for (int i = 0; i < 1000; ++i)
        timeline.post(1000 + i, i % 2 ? 0.0 : kHz);
    timeline.post(5000, kHz);
    for (int i = 0; i < 3; ++i)
        timeline.render(block.data(), block.size(), 200'000);
    EXPECT_FALSE(timeline.silent()) << "the last wish was a tone";
    timeline.post(300'000, 0.0);
    for (int i = 0; i < 3; ++i)
        timeline.render(block.data(), block.size(), 400'000);
    EXPECT_TRUE(timeline.silent());
}

}  // namespace
}  // namespace vadazu::test

// Timing seen from outside: typing "e" keys at the sender's times, and every way out opens the
// lines at once in the middle of an element. These run alone (RUN_SERIAL): the test's own
// observation lag is part of what it measures.
#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// A tick of the 1 ms timers plus the scheduling a test machine adds.
constexpr double kToleranceMs = 1.5;

TEST_F(ProgramTest, TypedEKeysOneDotAtTheSendersTimes) {
    constexpr double kUnitMs = 50;  // speed 150
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(150)), {}}));
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    ASSERT_NO_FATAL_FAILURE(keys({"e"}));
    ASSERT_TRUE(record_.waitForMore(6, milliseconds(2000))) << record_.dump();

    const std::vector<RecordLine> l(record_.lines().begin() + 1, record_.lines().end());
    std::vector<int> values;
    for (const RecordLine& r : l) {
        EXPECT_EQ(r.address, kLpt1);
        values.push_back(r.value);
    }
    ASSERT_EQ(values, (std::vector<int>{2, 2, 3, 2, 0, 0})) << record_.dump();
    // TX on at t; key down at t + U, up at t + 2U; TX off after the character gap, 5U + tick.
    const long long t = l[0].us;
    EXPECT_NEAR(ms(l[1].us - t), 0, kToleranceMs);
    EXPECT_NEAR(ms(l[2].us - t), kUnitMs, kToleranceMs);
    EXPECT_NEAR(ms(l[3].us - l[2].us), kUnitMs, kToleranceMs) << "key-down span";
    EXPECT_NEAR(ms(l[4].us - t), 5 * kUnitMs + 1, kToleranceMs);
    EXPECT_NEAR(ms(l[5].us - l[4].us), 0, kToleranceMs);

    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

class ReleaseMidElementTest : public ProgramTest,
                              public ::testing::WithParamInterface<WayOutCase> {};

// Speed 1: a dash is 597 ms, so every way out lands inside one.
TEST_P(ReleaseMidElementTest, OpensTheLinesWithin5Ms) {
    const WayOutCase& c = GetParam();
    const bool typed = c.option != "Option1";
    LaunchOptions options{writeSettings(settings(1)), {}};
    if (!typed)
        options.send = "ttt";
    ASSERT_NO_FATAL_FAILURE(start(options));
    if (typed) {
        ASSERT_NO_FATAL_FAILURE(click(c.option));
        ASSERT_NO_FATAL_FAILURE(keys({"t", "t", "t"}));
    }
    ASSERT_TRUE(record_.waitUntil(
        [&](const auto& l) {
            return !l.empty() && l.back().address == c.address && (l.back().value & 1);
        },
        milliseconds(3000)))
        << record_.dump();
    const std::size_t keyDownIndex = record_.lines().size() - 1;
    const RecordLine keyDown = record_.lines().back();
    const Clock::time_point action = Clock::now();
    takeWayOut(c.way);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();

    const std::vector<RecordLine>& l = record_.lines();
    ASSERT_GT(l.size(), keyDownIndex + 1) << "nothing written after the key went down";
    for (std::size_t i = keyDownIndex + 1; i < l.size(); ++i) {
        EXPECT_EQ(l[i].address, c.address) << record_.dump();
        EXPECT_EQ(l[i].value & 1, 0) << "the key closed again:\n" << record_.dump();
    }
    EXPECT_EQ(l.back().value, 0) << record_.dump();
    // The program's own times: from key down to both lines open, at most what the test waited
    // between seeing the key down and acting, plus 5 ms.
    const double releasedAfterMs = ms(l.back().us - keyDown.us);
    const double allowedMs = msBetween(keyDown.seen, action) + 5;
    EXPECT_LE(releasedAfterMs, allowedMs) << record_.dump();
    RecordProperty("released_after_ms", std::to_string(releasedAfterMs));
    RecordProperty("allowed_ms", std::to_string(allowedMs));
}

INSTANTIATE_TEST_SUITE_P(Ways, ReleaseMidElementTest,
                         ::testing::Values(WayOutCase{WayOut::Close, "Option1", kLpt1},
                                           WayOutCase{WayOut::Sigint, "Option1", kLpt1},
                                           WayOutCase{WayOut::Sigterm, "Option1", kLpt1},
                                           WayOutCase{WayOut::Sighup, "Option1", kLpt1},
                                           WayOutCase{WayOut::Close, "Option2", kLpt2},
                                           WayOutCase{WayOut::Sighup, "Option3", kLpt3}),
                         caseName);

}  // namespace
}  // namespace vadazu::program_test

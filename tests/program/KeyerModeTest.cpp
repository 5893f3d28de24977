// A keyer mode in the running program: both Ctrl keys held on the simulated port squeeze the
// keyboard paddle, and iambic B keys alternating elements one unit apart with PTT held on.
// Runs alone (RUN_SERIAL): the bounds hold the keying thread's own scheduling.
#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// A tick of the 1 ms timers plus the scheduling a test machine adds.
constexpr double kToleranceMs = 1.5;

TEST_F(ProgramTest, IambicBSqueezedOnBothCtrlKeysAlternatesElementsOneUnitApart) {
    constexpr double kUnitMs = 50;  // speed 150
    ASSERT_NO_FATAL_FAILURE(
        start({writeSettings(settings(150) + "[Tastovanje]\nTaster=iambic-b\n"), {}}));
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    const std::size_t before = record_.lines().size();
    ASSERT_TRUE(xdotool(x_.display(), {"windowfocus", "--sync", std::to_string(window_), "keydown",
                                       "--delay", "0", "Control_L", "Control_R"}));
    const auto downs = [before](const std::vector<RecordLine>& l) {
        std::size_t n = 0;
        for (std::size_t i = before; i < l.size(); ++i)
            n += (l[i].value & 1) ? 1 : 0;
        return n;
    };
    const bool keyed =
        record_.waitUntil([&](const auto& l) { return downs(l) >= 8; }, milliseconds(5000));
    ASSERT_TRUE(xdotool(x_.display(), {"keyup", "--delay", "0", "Control_L", "Control_R"}));
    ASSERT_TRUE(keyed) << record_.dump();
    ASSERT_TRUE(record_.waitUntil([](const auto& l) { return !l.empty() && l.back().value == 0; },
                                  milliseconds(5000)))
        << record_.dump();

    const std::vector<RecordLine> l(record_.lines().begin() + static_cast<long>(before),
                                    record_.lines().end());
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l.front().value, 2) << "PTT first\n" << record_.dump();
    // PTT stays on from the first element to the hang time's end.
    for (std::size_t i = 0; i + 1 < l.size(); ++i)
        EXPECT_TRUE(l[i].value == 2 || l[i].value == 3) << i << "\n" << record_.dump();
    std::vector<std::pair<long long, long long>> spans;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].value == 3 && i + 1 < l.size())
            spans.emplace_back(l[i].us, l[i + 1].us);
    }
    ASSERT_GE(spans.size(), 8u) << record_.dump();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const double mark = ms(spans[i].second - spans[i].first);
        const double expected = (i % 2 == 0 ? 1 : 3) * kUnitMs;  // Left Ctrl, the dot, first
        EXPECT_NEAR(mark, expected, kToleranceMs) << "element " << i << "\n" << record_.dump();
        if (i > 0) {
            EXPECT_NEAR(ms(spans[i].first - spans[i - 1].second), kUnitMs, kToleranceMs)
                << "gap before element " << i << "\n"
                << record_.dump();
        }
    }

    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

}  // namespace
}  // namespace vadazu::program_test

// The paddle poller: hand-keyed elements framed by PTT, alone and inside a sent character.
#include <gtest/gtest.h>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

struct PaddleCase {
    const char* name;
    bool dot;
    bool dash;
    std::int64_t keyDownUs;  // 0: nothing keyed
};

class PaddleTable : public ::testing::TestWithParam<PaddleCase> {};

INSTANTIATE_TEST_SUITE_P(Paddle, PaddleTable,
                         ::testing::Values(PaddleCase{"Dash", false, true, 180 * kMs},
                                           PaddleCase{"Dot", true, false, 60 * kMs},
                                           // 72: both contacts, no element.
                                           PaddleCase{"Both", true, true, 0},
                                           PaddleCase{"None", false, false, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(PaddleTable, OneContactKeysOneElement) {
    const PaddleCase& c = GetParam();
    Harness h;
    h.clock.at(10 * kMs, [&] {
        h.paddle->setDot(c.dot);
        h.paddle->setDash(c.dash);
    });
    h.clock.at(11 * kMs, [&] {
        h.paddle->setDot(false);
        h.paddle->setDash(false);
    });
    h.runUntil(1000 * kMs);
    if (c.keyDownUs == 0) {
        EXPECT_TRUE(h.keying().empty());
        return;
    }
    // PTT hangs on for one word space (7 U) after the key-up.
    const std::int64_t up = 10 * kMs + c.keyDownUs;
    EXPECT_EQ(h.keying(),
              (std::vector<Write>{
                  {10 * kMs, 888, 2}, {10 * kMs, 888, 3}, {up, 888, 2}, {up + 420 * kMs, 888, 0}}));
    EXPECT_EQ(h.toneStarts, std::vector<double>{700.0});
    EXPECT_EQ(h.state().Predaja, 0);
}

TEST(Paddle, StatusIsReadEveryTick) {
    Harness h;
    h.paddle->setDot(true);
    h.paddle->setDash(true);
    h.runUntil(5 * kMs);
    EXPECT_EQ(h.state().Broj, kStatusBoth);
    h.paddle->setDot(false);
    h.paddle->setDash(false);
    h.runUntil(6 * kMs);
    EXPECT_EQ(h.state().Broj, kStatusIdle);
}

TEST(Paddle, HeldDotGivesElementsWithNoTimedGapAndPttHeldBetweenThem) {
    Harness h(150);  // U = 50 ms
    h.paddle->setDot(true);
    h.clock.at(160 * kMs, [&] { h.paddle->setDot(false); });
    h.runUntil(1000 * kMs);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 4u);  // at 1, 52, 103 and 154 ms
    for (const auto& [down, up] : spans)
        EXPECT_EQ(up - down, 50 * kMs);
    EXPECT_EQ(spans[1].first - spans[0].second, kMs);  // the next tick
    // PTT on once, never off between the elements, off one word space after the last.
    const auto w = h.keying();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front(), (Write{kMs, 888, 2}));
    for (std::size_t i = 1; i + 1 < w.size(); ++i)
        EXPECT_TRUE(w[i].value & 2) << w[i];
    EXPECT_EQ(w.back(), (Write{spans.back().second + 350 * kMs, 888, 0}));
}

// A dot, then a dash at the next tick: one PTT on, no drop between them.
TEST(Paddle, DotThenDashKeepPttOn) {
    Harness h;
    h.paddle->setDot(true);
    h.clock.at(30 * kMs, [&] {
        h.paddle->setDot(false);
        h.paddle->setDash(true);
    });
    h.clock.at(100 * kMs, [&] { h.paddle->setDash(false); });
    h.runUntil(1000 * kMs);
    EXPECT_EQ(h.keyDownSpans(), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                    {kMs, 61 * kMs}, {62 * kMs, 242 * kMs}}));
    EXPECT_EQ(h.keying(), (std::vector<Write>{{kMs, 888, 2},
                                              {kMs, 888, 3},
                                              {61 * kMs, 888, 2},
                                              {62 * kMs, 888, 3},
                                              {242 * kMs, 888, 2},
                                              {662 * kMs, 888, 0}}));
}

// The hang time as set: PTT goes off that long after the last key-up, also while paused.
TEST(Paddle, PttHangsForTheHangTimeAfterTheLastElement) {
    for (const int hang : {0, 100}) {
        for (const bool paused : {false, true}) {
            SCOPED_TRACE(std::to_string(hang) + (paused ? " paused" : ""));
            Harness h;
            KeyingSettings k;
            k.hangMs = hang;
            h.keyer.setKeying(k);
            h.paddle->setDot(true);
            h.clock.at(5 * kMs, [&] { h.paddle->setDot(false); });
            if (paused)
                h.at(30 * kMs, [&] { h.keyer.Command2_Click(); });
            h.runUntil(1000 * kMs);
            EXPECT_EQ(h.keying().back(), (Write{61 * kMs + hang * kMs, 888, 0}));
            EXPECT_EQ(h.state().Predaja, 0);
        }
    }
}

TEST(Paddle, PausedPollerReadsButDoesNotKey) {
    Harness h;
    h.keyer.Command2_Click();
    h.paddle->setDash(true);
    h.runUntil(100 * kMs);
    EXPECT_TRUE(h.keying().empty());
    EXPECT_EQ(h.state().Broj, kStatusDash);
    EXPECT_EQ(h.state().Broj1, 192);
    h.at(100 * kMs, [&] { h.keyer.Command2_Click(); });
    h.runUntil(150 * kMs);
    ASSERT_FALSE(h.keying().empty());
    EXPECT_EQ(h.keying().front(), (Write{101 * kMs, 888, 2}));
}

TEST(Paddle, EscAndPauseDoNotCutAPaddleElement) {
    Harness h;
    h.paddle->setDash(true);
    h.at(5 * kMs, [&] {
        h.keyer.Form_KeyDown(kKeyEsc);
        h.keyer.Command2_Click();
    });
    h.clock.at(6 * kMs, [&] { h.paddle->setDash(false); });
    h.runUntil(400 * kMs);
    EXPECT_EQ(h.keyDownSpans(),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1 * kMs, 181 * kMs}}));
}

// A hand element inside a sent character leaves PTT to the sender; the sender's key-up that
// follows still opens the key line, whatever it sampled before.
TEST(Paddle, ElementInsideACharacterLeavesTheKeyLineOpen) {
    Harness h;
    h.type(U"tt");
    h.clock.at(100 * kMs, [&] { h.paddle->setDot(true); });  // during the first dash
    h.clock.at(101 * kMs, [&] { h.paddle->setDot(false); });
    h.runUntil(1500 * kMs);
    EXPECT_FALSE(h.keyer.keyLineClosed());
    EXPECT_EQ(h.lastValue(), 0);
    for (const auto& w : h.keying()) {
        if (w.us > 100 * kMs && w.us < 160 * kMs) {
            EXPECT_NE(w.value, 1);
        }
    }
    // The second "t" is keyed whole after the paddle's element.
    const auto spans = h.keyDownSpans();
    ASSERT_GE(spans.size(), 2u);
    EXPECT_EQ(spans.back().second - spans.back().first, 180 * kMs);
}

}  // namespace
}  // namespace vadazu::test

namespace vadazu::test {
namespace {

struct StuckCase {
    const char* name;
    bool dot;      // else the dash contact
    int elements;  // keyed before the paddle stops: 128 dots' worth
};

class StuckContact : public ::testing::TestWithParam<StuckCase> {};

INSTANTIATE_TEST_SUITE_P(Paddle, StuckContact,
                         ::testing::Values(StuckCase{"Dot", true, 128},
                                           StuckCase{"Dash", false, 64}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(StuckContact, KeysNoMoreAfter128DotsWithoutABreakUntilItOpens) {
    const StuckCase& c = GetParam();
    Harness h;
    const auto hold = [&](bool closed) {
        if (c.dot) {
            h.paddle->setDot(closed);
        } else {
            h.paddle->setDash(closed);
        }
    };
    h.clock.at(10 * kMs, [&] { hold(true); });
    h.runUntil(60'000 * kMs);
    EXPECT_EQ(h.keyDownSpans().size(), static_cast<std::size_t>(c.elements));
    EXPECT_EQ(h.lastValue(), 0) << "the lines are left open";
    ASSERT_EQ(h.view.messages.size(), 1u) << "one message, not one per poll";
    EXPECT_NE(h.view.messages[0].find("paddle"), std::string::npos);

    // Opened, it keys again at once.
    h.clock.at(60'001 * kMs, [&] { hold(false); });
    h.clock.at(60'010 * kMs, [&] { hold(true); });
    h.clock.at(60'011 * kMs, [&] { hold(false); });
    h.runUntil(61'000 * kMs);
    EXPECT_EQ(h.keyDownSpans().size(), static_cast<std::size_t>(c.elements) + 1);
    EXPECT_EQ(h.view.messages.size(), 1u);
}

TEST(Paddle, ABreakBetweenLongRunsOfDotsIsNoStuckContact) {
    Harness h;
    // A held dot contact repeats every 61 ms (the dot and the next poll): 127 of them, let go
    // during the last, then 127 more.
    const std::int64_t run = 127 * 61 * kMs;
    const std::int64_t second = 10 * kMs + run + 50 * kMs;
    h.clock.at(10 * kMs, [&] { h.paddle->setDot(true); });
    h.clock.at(10 * kMs + run - 20 * kMs, [&] { h.paddle->setDot(false); });
    h.clock.at(second, [&] { h.paddle->setDot(true); });
    h.clock.at(second + run - 20 * kMs, [&] { h.paddle->setDot(false); });
    h.runUntil(second + run + 1000 * kMs);
    EXPECT_EQ(h.keyDownSpans().size(), 254u);
    EXPECT_TRUE(h.view.messages.empty());
}

}  // namespace
}  // namespace vadazu::test

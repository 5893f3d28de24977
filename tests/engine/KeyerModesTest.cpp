// The keyer modes on the paddle tick, and weighting and spacing of sent text, in virtual time.
#include <gtest/gtest.h>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr std::int64_t kStartUs = 10 * kMs;

// Where a keyer of these settings puts `elements`, the first at `startUs`: each mark weighted,
// each followed by the one unit of space less the weight.
Spans spansOf(const std::string& elements, std::int64_t startUs, int unitMs, int weight = 50) {
    const std::int64_t u = unitMs * kMs;
    const std::int64_t w = weightMs(unitMs, weight) * kMs;
    Spans out;
    std::int64_t t = startUs;
    for (char e : elements) {
        const std::int64_t base = e == '-' ? 3 * u : u;
        out.emplace_back(t, t + base + w);
        t += base + u;
    }
    return out;
}

// A contact change, in quarter units after the start.
struct Contact {
    int quarter;
    bool dot;
    bool dash;
};

struct ModeCase {
    const char* name;
    PaddleMode mode;
    std::vector<Contact> script;
    const char* elements;
};

class ModeTable : public ::testing::TestWithParam<std::tuple<ModeCase, int>> {};

const ModeCase kModeCases[] = {
    {"IambicADotHeld", PaddleMode::IambicA, {{0, true, false}, {10, false, false}}, ".."},
    {"IambicBDashHeld", PaddleMode::IambicB, {{0, false, true}, {18, false, false}}, "--"},
    // Dash joins at half a unit; let go of in the third element, a dot.
    {"IambicASqueeze",
     PaddleMode::IambicA,
     {{0, true, false}, {2, true, true}, {26, false, false}},
     ".-."},
    {"IambicBSqueezeAddsTheOppositeElement",
     PaddleMode::IambicB,
     {{0, true, false}, {2, true, true}, {26, false, false}},
     ".-.-"},
    // Let go of in the middle of the first dash.
    {"IambicASqueezeReleasedInADash",
     PaddleMode::IambicA,
     {{0, true, false}, {2, true, true}, {14, false, false}},
     ".-"},
    {"IambicBSqueezeReleasedInADash",
     PaddleMode::IambicB,
     {{0, true, false}, {2, true, true}, {14, false, false}},
     ".-."},
    // A contact tapped during an element, never together with the other: remembered.
    {"IambicADotMemory",
     PaddleMode::IambicA,
     {{0, false, true}, {2, false, false}, {4, true, false}, {6, false, false}},
     "-."},
    {"IambicBDashMemory",
     PaddleMode::IambicB,
     {{0, true, false}, {2, false, false}, {3, false, true}, {4, false, false}},
     ".-"},
    // The contact closed last wins: dash over the held dot, then the dot again.
    {"UltimaticLastClosedWins",
     PaddleMode::Ultimatic,
     {{0, true, false}, {2, true, true}, {26, true, false}, {42, false, false}},
     ".--."},
    {"UltimaticSingleContact", PaddleMode::Ultimatic, {{0, false, true}, {2, false, false}}, "-"},
    // Once the contacts open, ultimatic sends nothing but the element on the air: a contact
    // held from before an element is no memory.
    {"UltimaticDashHeldDotAddedBothReleased",
     PaddleMode::Ultimatic,
     {{0, false, true}, {1, true, true}, {33, false, false}},
     "-..."},
    {"UltimaticDashReleasedFirst",
     PaddleMode::Ultimatic,
     {{0, false, true}, {1, true, true}, {26, true, false}, {42, false, false}},
     "-...."},
    {"UltimaticDotHeldDashAddedBothReleased",
     PaddleMode::Ultimatic,
     {{0, true, false}, {1, true, true}, {33, false, false}},
     ".--"},
    // A contact tapped during an element is remembered.
    {"UltimaticDotTappedInADash",
     PaddleMode::Ultimatic,
     {{0, false, true}, {2, true, true}, {4, false, true}, {6, false, false}},
     "-."},
    // Both closed in one sample from rest: iambic the dot, ultimatic the dash, each with the
    // other contact remembered.
    {"UltimaticBothFromRest", PaddleMode::Ultimatic, {{0, true, true}, {2, false, false}}, "-."},
    {"IambicABothFromRest", PaddleMode::IambicA, {{0, true, true}, {2, false, false}}, "."},
    {"IambicBBothFromRest", PaddleMode::IambicB, {{0, true, true}, {2, false, false}}, ".-"},
};

INSTANTIATE_TEST_SUITE_P(Modes, ModeTable,
                         ::testing::Combine(::testing::ValuesIn(kModeCases),
                                            ::testing::Values(60, 20)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_U" +
                                    std::to_string(std::get<1>(p.param));
                         });

TEST_P(ModeTable, ElementsAndTheirTimes) {
    const auto& [c, unitMs] = GetParam();
    Harness h(200 - unitMs);
    h.keyer.setKeying({c.mode});
    for (const Contact& k : c.script) {
        h.clock.at(kStartUs + k.quarter * unitMs * kMs / 4, [&h, k] {
            h.paddle->setDot(k.dot);
            h.paddle->setDash(k.dash);
        });
    }
    h.runUntil(kStartUs + 80 * unitMs * kMs);
    EXPECT_EQ(h.keyDownSpans(), spansOf(c.elements, kStartUs, unitMs));
    EXPECT_EQ(h.lastValue(), 0);
    EXPECT_EQ(h.state().Predaja, 0);
}

// PTT stays on between the elements and goes off the hang time after the last key-up.
TEST(KeyerModes, PttHangsOnAfterTheLastElement) {
    struct Row {
        const char* why;
        int hangMs;
        std::int64_t offUs;
    };
    for (const Row& r : {Row{"one word space by default", kHangWordSpace, 190 * kMs + 420 * kMs},
                         Row{"as set", 100, 290 * kMs}, Row{"none", 0, 250 * kMs}}) {
        Harness h;  // U = 60 ms
        KeyingSettings k;
        k.mode = PaddleMode::IambicA;
        k.hangMs = r.hangMs;
        h.keyer.setKeying(k);
        h.clock.at(kStartUs, [&] { h.paddle->setDot(true); });
        h.clock.at(kStartUs + 140 * kMs, [&] { h.paddle->setDot(false); });
        h.runUntil(kStartUs + 1000 * kMs);
        // A hang time shorter than the space after the element ends with the space.
        EXPECT_EQ(h.keying(), (std::vector<Write>{{10 * kMs, 888, 2},
                                                  {10 * kMs, 888, 3},
                                                  {70 * kMs, 888, 2},
                                                  {130 * kMs, 888, 3},
                                                  {190 * kMs, 888, 2},
                                                  {r.offUs, 888, 0}}))
            << r.why;
    }
}

TEST(KeyerModes, SwapMakesTheDotContactKeyDashes) {
    Harness h;
    KeyingSettings k;
    k.mode = PaddleMode::IambicB;
    k.swap = true;
    h.keyer.setKeying(k);
    h.clock.at(kStartUs, [&] { h.paddle->setDot(true); });
    h.clock.at(kStartUs + 150 * kMs, [&] { h.paddle->setDot(false); });
    h.runUntil(kStartUs + 1000 * kMs);
    EXPECT_EQ(h.keyDownSpans(), spansOf("-", kStartUs, 60));
}

TEST(KeyerModes, WeightingLengthensTheMarkAndShortensTheSpace) {
    for (int weight : {25, 60, 75}) {
        Harness h;
        KeyingSettings k;
        k.mode = PaddleMode::IambicB;
        k.weight = weight;
        h.keyer.setKeying(k);
        h.clock.at(kStartUs, [&] { h.paddle->setDot(true); });
        h.clock.at(kStartUs + 245 * kMs, [&] { h.paddle->setDot(false); });
        h.runUntil(kStartUs + 1000 * kMs);
        EXPECT_EQ(h.keyDownSpans(), spansOf("...", kStartUs, 60, weight)) << weight;
    }
}

TEST(KeyerModes, TheSinglePollerWeightsItsElements) {
    Harness h;
    KeyingSettings k;
    k.weight = 70;  // 24 ms at U = 60 ms
    h.keyer.setKeying(k);
    h.clock.at(kStartUs, [&] { h.paddle->setDash(true); });
    h.clock.at(kStartUs + kMs, [&] { h.paddle->setDash(false); });
    h.runUntil(kStartUs + 1000 * kMs);
    EXPECT_EQ(h.keyDownSpans(), (Spans{{kStartUs, kStartUs + 204 * kMs}}));
}

TEST(KeyerModes, PauseCompletesTheElementAndStartsNoOther) {
    Harness h;
    h.keyer.setKeying({PaddleMode::IambicA});
    h.paddle->setDash(true);
    h.at(kStartUs, [&] { h.keyer.Command2_Click(); });
    h.runUntil(kStartUs + 1000 * kMs);
    EXPECT_EQ(h.keyDownSpans(), (Spans{{1 * kMs, 181 * kMs}}));
    EXPECT_EQ(h.lastValue(), 0);
}

TEST(KeyerModes, StraightKeyFollowsTheDotContact) {
    Harness h;
    h.keyer.setKeying({PaddleMode::Straight});
    h.clock.at(10 * kMs, [&] { h.paddle->setDot(true); });
    h.clock.at(135 * kMs, [&] { h.paddle->setDot(false); });
    h.clock.at(200 * kMs, [&] { h.paddle->setDot(true); });
    h.clock.at(250 * kMs, [&] { h.paddle->setDot(false); });
    h.clock.at(260 * kMs, [&] { h.paddle->setDash(true); });  // the dash side keys nothing
    h.runUntil(1000 * kMs);
    EXPECT_EQ(h.keying(), (std::vector<Write>{{10 * kMs, 888, 2},
                                              {10 * kMs, 888, 3},
                                              {135 * kMs, 888, 2},
                                              {200 * kMs, 888, 3},
                                              {250 * kMs, 888, 2},
                                              {670 * kMs, 888, 0}}));
}

// The TX button's transmitter stays on after the paddle: it was not the paddle's to switch.
TEST(KeyerModes, ATransmitterSwitchedOnByHandStaysOn) {
    Harness h;
    h.keyer.setKeying({PaddleMode::IambicA});
    h.keyer.Command1_Click();
    h.clock.at(kStartUs, [&] { h.paddle->setDot(true); });
    h.clock.at(kStartUs + 30 * kMs, [&] { h.paddle->setDot(false); });
    h.runUntil(kStartUs + 1000 * kMs);
    EXPECT_EQ(h.keying(),
              (std::vector<Write>{{0, 888, 2}, {10 * kMs, 888, 3}, {70 * kMs, 888, 2}}));
    EXPECT_EQ(h.state().Predaja, 1);
}

TEST(KeyerModes, AModeChangeInAnElementOpensTheKeyLine) {
    Harness h;
    h.keyer.setKeying({PaddleMode::IambicB});
    h.paddle->setDash(true);
    h.clock.at(50 * kMs, [&] { h.paddle->setDash(false); });
    h.at(50 * kMs, [&] { h.keyer.setKeying({PaddleMode::Single}); });
    h.runUntil(1000 * kMs);
    EXPECT_EQ(h.keying(),
              (std::vector<Write>{
                  {1 * kMs, 888, 2}, {1 * kMs, 888, 3}, {50 * kMs, 888, 2}, {50 * kMs, 888, 0}}));
}

// Speed 200: marks and spaces of no length still come to an end, one element per tick.
TEST(KeyerModes, AUnitOfZeroDoesNotHang) {
    Harness h(200);
    h.keyer.setKeying({PaddleMode::IambicB});
    h.paddle->setDot(true);
    h.paddle->setDash(true);
    h.clock.at(20 * kMs, [&] {
        h.paddle->setDot(false);
        h.paddle->setDash(false);
    });
    h.runUntil(100 * kMs);
    EXPECT_FALSE(h.keyer.keyLineClosed());
    EXPECT_EQ(h.lastValue(), 0);
    EXPECT_GE(h.keyDownSpans().size(), 10u);
}

// Sent text: "ee e" keyed with the settings' weighting and gaps.
TEST(SentText, WeightingAndSpacing) {
    struct Row {
        const char* why;
        int weight;
        Spacing spacing;
        std::int64_t charGapUs;  // key-up of the first "e" to key-down of the second
        std::int64_t wordGapUs;  // key-up of the second to key-down of the third
    };
    for (const Row& r : {
             Row{"today", 50, Spacing::Classic4_11, 240 * kMs + kMs, 660 * kMs + 2 * kMs},
             Row{"standard gaps", 50, Spacing::Standard3_7, 180 * kMs + kMs, 420 * kMs + 2 * kMs},
             Row{"heavier", 60, Spacing::Classic4_11, 228 * kMs + kMs, 648 * kMs + 2 * kMs},
             Row{"lighter, standard", 40, Spacing::Standard3_7, 192 * kMs + kMs,
                 432 * kMs + 2 * kMs},
         }) {
        Harness h;
        KeyingSettings k;
        k.weight = r.weight;
        k.spacing = r.spacing;
        h.keyer.setKeying(k);
        h.type(U"ee e");
        h.runUntil(3000 * kMs);
        const Spans s = h.keyDownSpans();
        ASSERT_EQ(s.size(), 3u) << r.why;
        const std::int64_t mark = (60 + weightMs(60, r.weight)) * kMs;
        for (const auto& [down, up] : s)
            EXPECT_EQ(up - down, mark) << r.why;
        EXPECT_EQ(s[1].first - s[0].second, r.charGapUs) << r.why;
        EXPECT_EQ(s[2].first - s[1].second, r.wordGapUs) << r.why;
        EXPECT_EQ(h.lastValue(), 0) << r.why;
    }
}

// A contact stuck closed in a keyer mode: dots one unit apart, 2 U each, for as long as 128
// of them take (15.36 s at 60 ms), then nothing until the contact opens.
TEST(KeyerModes, AStuckContactStopsKeyingAfter128DotsUntilItOpens) {
    for (const PaddleMode mode :
         {PaddleMode::IambicA, PaddleMode::IambicB, PaddleMode::Ultimatic}) {
        Harness h;
        h.keyer.setKeying({mode});
        h.clock.at(kStartUs, [&] { h.paddle->setDot(true); });
        h.runUntil(40'000 * kMs);
        const std::size_t keyed = h.keyDownSpans().size();
        EXPECT_GE(keyed, 127u);
        EXPECT_LE(keyed, 129u);
        EXPECT_LT(h.keyDownSpans().back().second, kStartUs + 15'500 * kMs);
        EXPECT_EQ(h.lastValue(), 0) << "the lines are left open";
        ASSERT_EQ(h.view.messages.size(), 1u);
        EXPECT_NE(h.view.messages[0].find("paddle"), std::string::npos);
        // Opened and closed again, it keys at once.
        h.clock.at(40'001 * kMs, [&] { h.paddle->setDot(false); });
        h.clock.at(40'010 * kMs, [&] { h.paddle->setDot(true); });
        h.clock.at(40'050 * kMs, [&] { h.paddle->setDot(false); });
        h.runUntil(41'000 * kMs);
        EXPECT_EQ(h.keyDownSpans().size(), keyed + 1);
        EXPECT_EQ(h.view.messages.size(), 1u);
    }
}

TEST(SentText, SpeedToolTipGivesTheParisSpeedWithTheStandardGaps) {
    Harness h;
    KeyingSettings k;
    k.spacing = Spacing::Standard3_7;
    h.keyer.setKeying(k);
    EXPECT_EQ(h.view.toolTips[Control::Text1_0], U"20 WPM");  // 60000 / (50 x 60 + 6)
    h.keyer.setSpeed(190);                                    // U = 10 ms
    EXPECT_EQ(h.view.toolTips[Control::Text1_0], U"120 WPM (PARIS 119 WPM)");
    h.keyer.setKeying({});  // 4 U and 11 U gaps: 60000 / (58 x 10 + 6)
    EXPECT_EQ(h.view.toolTips[Control::Text1_0], U"120 WPM (PARIS 102 WPM)");
}

}  // namespace
}  // namespace vadazu::test

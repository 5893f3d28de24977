// The sender and the pattern player, in virtual time: exact writes at exact microseconds.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

constexpr int kLpt1 = 888;

std::vector<Write> on888(std::initializer_list<std::pair<std::int64_t, int>> writes) {
    std::vector<Write> out;
    for (const auto& [us, value] : writes)
        out.push_back({us, kLpt1, value});
    return out;
}

struct SendCase {
    const char* name;
    Text typed;
    int speed;
    std::int64_t runUs;
    std::vector<Write> expected;
};

class SendTable : public ::testing::TestWithParam<SendCase> {};

// U = 60 ms at speed 140; the first Timer1 tick comes at 1 ms.
INSTANTIATE_TEST_SUITE_P(
    Sender, SendTable,
    ::testing::Values(
        // PTT on (sender, then TxOn), 1 U, dot, 3 U, next tick: off.
        SendCase{"OneE", U"e", 140, 400 * kMs,
                 on888({{1000, 2}, {1000, 2}, {61000, 3}, {121000, 2}, {302000, 0}, {302000, 0}})},
        SendCase{"WorkedExampleA", U"a", 140, 700 * kMs,
                 on888({{1000, 2},
                        {1000, 2},
                        {61000, 3},
                        {121000, 2},
                        {181000, 3},
                        {361000, 2},
                        {542000, 0},
                        {542000, 0}})},
        // One space: 7 U of silence with PTT on, then the " " left is blank.
        SendCase{"TwoSpaces", U"  ", 140, 600 * kMs,
                 on888({{1000, 2}, {1000, 2}, {422000, 0}, {422000, 0}})},
        // Not a key: silence for the slot, never another character's elements.
        // (an empty pattern is one space element: 1 U + 3 U, then the 3 U after it).
        SendCase{"UnknownIsSilence", U"#", 140, 500 * kMs,
                 on888({{1000, 2}, {1000, 2}, {422000, 0}, {422000, 0}})},
        // Unit 0: the element keys down and up at once and the sender goes on.
        SendCase{"UnitZero", U"e", 200, 10 * kMs,
                 on888({{1000, 2}, {1000, 2}, {1000, 3}, {1000, 2}, {2000, 0}, {2000, 0}})}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(SendTable, WritesAtExactTimes) {
    const SendCase& c = GetParam();
    Harness h(c.speed);
    h.type(c.typed);
    h.runUntil(c.runUs);
    EXPECT_EQ(h.keying(), c.expected);
    EXPECT_FALSE(h.keyer.keyLineClosed());
}

TEST(Sender, ThreeDotsOfSAreKeyedInSixUnits) {
    Harness h;
    h.type(U"s");
    h.runUntil(600 * kMs);
    const std::vector<std::pair<std::int64_t, std::int64_t>> spans{
        {61000, 121000}, {181000, 241000}, {301000, 361000}};
    EXPECT_EQ(h.keyDownSpans(), spans);
    // 3, 2, 3, 2, 3, 2 between PTT on and off.
    std::vector<int> values;
    for (const auto& w : h.keying())
        values.push_back(w.value);
    EXPECT_EQ(values, (std::vector<int>{2, 2, 3, 2, 3, 2, 3, 2, 0, 0}));
}

// The gaps of the timing table, measured between key edges.
TEST(Sender, CharacterAndWordGapsIncludeTheTickWait) {
    Harness h;
    h.type(U"ee e");
    h.runUntil(2000 * kMs);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 3u);
    constexpr std::int64_t U = 60 * kMs;
    EXPECT_EQ(spans[1].first - spans[0].second, 4 * U + kMs);        // character gap
    EXPECT_EQ(spans[2].first - spans[1].second, 11 * U + 2 * kMs);   // word gap
    EXPECT_EQ(h.keying().back().us - spans[2].second, 3 * U + kMs);  // last element to PTT off
}

// The blank an ended transmission leaves is no word space of dead air in the next one: typed
// text, a message and a paste after it start one unit after PTT on, as after start-up.
TEST(Sender, TextAfterATransmissionStartsAfterItsLeadWithoutAWordSpace) {
    struct Row {
        const char* why;
        std::function<void(Harness&)> add;
    };
    const Row rows[] = {
        {"typed", [](Harness& h) { h.keyer.Form_KeyPress(U'E'); }},
        {"message", [](Harness& h) { h.keyer.MessageButton_Click(0); }},
        {"paste", [](Harness& h) { h.keyer.PastePrepared(U"E"); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Harness h;
        h.store.settings.messages[0] = U"E";
        h.reload();
        h.type(U"e");
        h.runUntil(400 * kMs);
        EXPECT_EQ(h.state().Text1Pri, U" ");
        EXPECT_EQ(h.view.texts[Control::Text2], U"e");
        h.recorder.writes.clear();
        h.at(500 * kMs, [&] { r.add(h); });
        h.runUntil(1500 * kMs);
        const auto spans = h.keyDownSpans();
        ASSERT_EQ(spans.size(), 1u);
        const std::int64_t pttOn = h.recorder.writes.front().us;
        EXPECT_EQ(pttOn, 500 * kMs);
        EXPECT_EQ(spans[0].first - pttOn, 60 * kMs);
        // The sent line keeps transmissions apart; the blank is shown, not keyed.
        EXPECT_EQ(h.view.texts[Control::Text2], U"e E");
    }
}

TEST(Sender, SentLineScrollsKeepingItsNewest74Characters) {
    Harness h(199);  // U = 1 ms keeps the run short
    Text typed;
    for (int i = 0; i < 80; ++i)
        typed += static_cast<char32_t>(U'a' + i % 26);
    h.type(typed);
    h.runUntil(5000 * kMs);
    const auto& shown = h.view.history[Control::Text2];
    ASSERT_EQ(shown.size(), 81u);  // start-up's " ", then one per character
    for (std::size_t i = 1; i < shown.size(); ++i) {
        const std::size_t sent = i;
        const std::size_t from = sent > 74 ? sent - 74 : 0;
        ASSERT_EQ(shown[i], typed.substr(from, sent - from)) << "after character " << i;
    }
    EXPECT_EQ(h.state().Pre, 0);
}

// Each transmission stands apart from the one before on the sent line, however it came.
TEST(Sender, SentLineKeepsTransmissionsApart) {
    struct Row {
        const char* why;
        std::function<void(Harness&)> first, second;
        Text shown;
    };
    const auto logger = [](Text t) { return [t](Harness& h) { h.keyer.queueText(t); }; };
    const auto typed = [](Text t) { return [t](Harness& h) { h.type(t); }; };
    const auto message = [](int i) {
        return [i](Harness& h) { h.keyer.Form_KeyDown(kKeyF1 + i); };
    };
    const Row rows[] = {
        {"a logger's texts, which take no blank of their own", logger(U"0"), logger(U"paris"),
         U"0 paris"},
        {"a message after a logger's text", logger(U"5"), message(1), U"5 5NN"},
        {"typed text after a message", message(1), typed(U"e"), U"5NN e"},
        {"text that brings its own blank gets no second", logger(U"e"), logger(U" t"), U"e t"},
    };
    for (const Row& r : rows) {
        Harness h(180);  // U = 20 ms
        h.store.settings.messages[1] = U"5NN";
        h.reload();
        h.at(1 * kMs, [&] { r.first(h); });
        h.at(2000 * kMs, [&] { r.second(h); });
        h.runUntil(4000 * kMs);
        EXPECT_EQ(h.view.texts[Control::Text2], r.shown) << r.why;
    }
}

TEST(Sender, EscFinishesTheCharacterThenAborts) {
    Harness h;
    h.type(U"abc");
    h.at(100 * kMs, [&] { h.keyer.Form_KeyDown(kKeyEsc); });
    h.runUntil(1000 * kMs);
    const auto w = h.keying();
    // "a" completes (its dash ends at 361 ms); the next tick releases everything.
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[5], (Write{361000, kLpt1, 2}));
    EXPECT_EQ(w[6], (Write{542000, kLpt1, 0}));
    EXPECT_EQ(w[7], (Write{542000, kLpt1, 0}));
    EXPECT_EQ(h.state().Text1Pri, U"");
    EXPECT_EQ(h.view.texts[Control::Text3], U" ");
    EXPECT_EQ(h.view.texts[Control::Text2], U"a");
    EXPECT_EQ(h.state().Pre, 0);
    EXPECT_EQ(h.state().Predaja, 0);

    // Text typed after an abort needs no word space: PTT on to key-down is 1 U.
    h.recorder.writes.clear();
    h.at(1100 * kMs, [&] { h.keyer.Form_KeyPress(U'e'); });
    h.runUntil(1500 * kMs);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first - h.recorder.writes.front().us, 60 * kMs);
}

TEST(Sender, PauseCutsTheCharacterAfterItsElementAndHoldsPtt) {
    Harness h;
    h.type(U"bt");
    h.at(100 * kMs, [&] { h.keyer.Command2_Click(); });  // during the dash of "b"
    h.at(2000 * kMs, [&] { h.keyer.Form_KeyDown(kKeyEsc); });
    h.runUntil(3000 * kMs);
    // Paused: the dash ran to its end, nothing else, PTT still on, and Esc waits.
    EXPECT_EQ(h.keyDownSpans(),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{61000, 241000}}));
    EXPECT_EQ(h.lastValue(), 2);
    EXPECT_EQ(h.state().Prekini, 1);
    EXPECT_EQ(h.view.colours[Control::Command2], kYellow);

    // Unpaused: the abort is the first thing the next tick does.
    h.at(3100 * kMs, [&] { h.keyer.Command2_Click(); });
    h.runUntil(4000 * kMs);
    EXPECT_EQ(h.keying().back(), (Write{3100000, kLpt1, 0}));
    EXPECT_EQ(h.keyDownSpans().size(), 1u);
    EXPECT_EQ(h.view.colours[Control::Command2], kMenuColour);
}

TEST(Sender, PauseThenResumeSendsTheNextCharacter) {
    Harness h;
    h.type(U"bt");
    h.at(100 * kMs, [&] { h.keyer.Command2_Click(); });
    h.at(1000 * kMs, [&] { h.keyer.Command2_Click(); });
    h.runUntil(2000 * kMs);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].second - spans[1].first, 180 * kMs);  // the "t"
    EXPECT_EQ(spans[1].first, 1000 * kMs + 60 * kMs);        // the first tick after the pause
    EXPECT_EQ(h.view.texts[Control::Text2], U"bt");
}

TEST(Sender, TxSwitchedOnByHandIsSwitchedOffWhenTheBufferRunsDry) {
    Harness h;
    h.keyer.Command1_Click();
    EXPECT_EQ(h.state().Predaja, 1);
    h.type(U"e");
    h.runUntil(400 * kMs);
    EXPECT_EQ(h.state().Predaja, 0);
    EXPECT_EQ(h.lastValue(), 0);
    EXPECT_EQ(h.view.colours[Control::Command1], kMenuColour);
}

TEST(Sender, IdleTicksChangeNothing) {
    Harness h;
    h.runUntil(100 * kMs);
    EXPECT_TRUE(h.keying().empty());
    h.keyer.PastePrepared(U" ");  // the blank an ended transmission leaves
    h.runUntil(200 * kMs);
    EXPECT_TRUE(h.keying().empty());
}

// Input arrives in the player's waits at once, but waits in the inbox during a plain sleep.
TEST(Sender, ActionsAreHeldDuringASleepAndAppliedAtTheNextEventPoint) {
    Harness h;
    h.type(U"e");
    std::int64_t duringTone = -1;
    std::int64_t duringSleep = -1;
    h.at(80 * kMs, [&] { duringTone = h.clock.nowUs(); });    // dot: 61..121 ms
    h.at(150 * kMs, [&] { duringSleep = h.clock.nowUs(); });  // 3 U sleep: 121..301 ms
    h.runUntil(400 * kMs);
    EXPECT_EQ(duringTone, 80 * kMs);
    EXPECT_EQ(duringSleep, 301 * kMs);
}

TEST(Sender, BeepUsesTheActiveFrequencyAndSoundOffIsTimedSilence) {
    Harness h;
    h.type(U"e");
    h.runUntil(400 * kMs);
    EXPECT_EQ(h.toneStarts, std::vector<double>{700.0});
    h.keyer.Command10_Click();  // ZVUK off
    EXPECT_EQ(h.state().ActiveToneFrequency, kSoundOffHz);
    h.recorder.writes.clear();
    h.type(U"e");
    h.runUntil(1400 * kMs);
    EXPECT_EQ(h.toneStarts.size(), 1u);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].second - spans[0].first, 60 * kMs);
}

// Letters with diacritics go out as the field sends them, Đ as D and J with the character gap
// between; the sent-text line shows what went on the air, so a character with no sign, keyed
// as a silent slot, is not on it.
TEST(Sender, LettersWithDiacriticsGoOutAsTheirBaseLettersAndTheLineShowsWhatWentOut) {
    struct Case {
        Text typed;
        Text keyedLike;
        Text shown;
    };
    for (const Case& c :
         {Case{U"Čačak", U"Cacak", U"Cacak"}, Case{U"Đak đ", U"DJak dj", U"DJak dj"},
          Case{U"čaš#=", U"cas#=", U"cas="}, Case{U"Šiž", U"Siz", U"Siz"}}) {
        SCOPED_TRACE(toUtf8(c.typed));
        Harness typed(199);  // U = 1 ms
        Harness plain(199);
        typed.type(c.typed);
        plain.type(c.keyedLike);
        typed.runUntil(1000 * kMs);
        plain.runUntil(1000 * kMs);
        EXPECT_EQ(typed.keying(), plain.keying());
        EXPECT_EQ(typed.view.texts[Control::Text2], c.shown);
    }
}

TEST(Sender, ALetterWithASignOfItsOwnIsKeyedWithIt) {
    Harness h;
    h.type(U"Ä");
    h.runUntil(1000 * kMs);
    // .-.- : dot, dash, dot, dash with 1 U between.
    EXPECT_EQ(h.keyDownSpans(),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{
                  {61000, 121000}, {181000, 361000}, {421000, 481000}, {541000, 721000}}));
    EXPECT_EQ(h.view.texts[Control::Text2], U"Ä");
}

// Esc stops after the character on the air: of a Đ, the D goes out and the J does not.
TEST(Sender, EscDuringTheDOfDjDropsTheJ) {
    Harness h;
    h.type(U"Đe");
    h.at(100 * kMs, [&] { h.keyer.Form_KeyDown(kKeyEsc); });  // during the dash of "D"
    h.runUntil(2000 * kMs);
    EXPECT_EQ(h.keyDownSpans().size(), 3u);
    EXPECT_EQ(h.view.texts[Control::Text2], U"D");
    EXPECT_EQ(h.lastValue(), 0);
    EXPECT_EQ(h.state().Pre, 0);
}

}  // namespace
}  // namespace vadazu::test

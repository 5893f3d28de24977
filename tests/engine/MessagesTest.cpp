// Prosigns, message macros, the serial number, repeating messages and tune, in virtual time.
#include <gtest/gtest.h>

#include "engine/ControlProtocol.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

constexpr std::int64_t U = 60 * kMs;  // speed 140

// What was keyed, read from the key line: "." and "-", a blank between characters (a gap of
// two to six units) and " / " between words.
std::string heard(const Harness& h, std::int64_t unitUs = U) {
    const auto spans = h.keyDownSpans();
    std::string out;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (i > 0) {
            const std::int64_t gap = spans[i].first - spans[i - 1].second;
            out += gap < 2 * unitUs ? "" : gap < 6 * unitUs ? " " : " / ";
        }
        out += spans[i].second - spans[i].first < 2 * unitUs ? "." : "-";
    }
    return out;
}

LoadedSettings stationSettings() {
    LoadedSettings s = settingsAt(140);
    s.callsign = U"KE";
    s.operatorName = U"IT";
    s.qth = U"MN";
    s.serialNumber = 7;
    return s;
}

struct Station : Harness {
    Station() : Harness(stationSettings()) {}
    // The message stored as from the settings window, then its key pressed.
    void press(int index, const Text& message) {
        store.settings.messages[static_cast<std::size_t>(index)] = message;
        reload();
        keyer.MessageButton_Click(index);
    }
};

struct MessageCase {
    const char* name;
    Text message;
    std::string keyed;
    Text shown;  // the sent-text line afterwards
};

class MessageTable : public ::testing::TestWithParam<MessageCase> {};

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageTable,
    ::testing::Values(
        MessageCase{"AR", U"<AR>", ".-.-.", U"<AR>"}, MessageCase{"SK", U"<SK>", "...-.-", U"<SK>"},
        MessageCase{"BT", U"<BT>", "-...-", U"<BT>"}, MessageCase{"KN", U"<KN>", "-.--.", U"<KN>"},
        MessageCase{"AS", U"<AS>", ".-...", U"<AS>"},
        MessageCase{"SOS", U"<SOS>", "...---...", U"<SOS>"},
        MessageCase{"SmallLettersKeepTheirCase", U"e<ar>e", ". .-.-. .", U"e<ar>e"},
        MessageCase{"SevenLetters", U"<EEEEEEE>", ".......", U"<EEEEEEE>"},
        // Not a prosign: the characters as they are, "<" and ">" having no sign.
        MessageCase{"Unclosed", U"<AR", ".- .-.", U"AR"},
        MessageCase{"EightLetters", U"<EEEEEEEE>", ". . . . . . . .", U"EEEEEEEE"},
        MessageCase{"NoLetters", U"E<>E", ". / .", U"EE"},
        MessageCase{"NotLetters", U"<A1>", ".- .----", U"A1"},
        MessageCase{"Mycall", U"{MYCALL}", "-.- .", U"KE"},
        MessageCase{"Name", U"{NAME}", ".. -", U"IT"}, MessageCase{"Qth", U"{QTH}", "-- -.", U"MN"},
        MessageCase{"SmallLetterMacro", U"{mycall}", "-.- .", U"KE"},
        MessageCase{"Nr", U"{NR}", "----- ----- --...", U"007"},
        MessageCase{"NrPlus", U"{NR+}", "----- ----- --...", U"007"},
        MessageCase{"CutNr", U"{CUTNR}", "- - --...", U"TT7"},
        MessageCase{"CutNrPlus", U"{CUTNR+}", "- - --...", U"TT7"},
        MessageCase{"Exchange", U"5NN {CUTNR+}", "..... -. -. / - - --...", U"5NN TT7"},
        // Unknown: sent as written, braces being silence.
        MessageCase{"Unknown", U"{EE}", ". .", U"EE"},
        MessageCase{"UnclosedBrace", U"{NR", "-. .-.", U"NR"},
        MessageCase{"WpmWithoutNumber", U"{WPM+}", ".-- .--. -- .-.-.", U"WPM+"},
        MessageCase{"SpeedAndRepeatKeyNothing", U"E{WPM+5}{REPEAT 9}", ".", U"E"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(MessageTable, KeysExactlyThis) {
    const MessageCase& c = GetParam();
    Station h;
    h.press(0, c.message);
    h.runUntil(8000 * kMs);
    h.keyer.stopRepeat();
    EXPECT_EQ(heard(h), c.keyed);
    EXPECT_EQ(h.view.texts[Control::Text2], c.shown);
    EXPECT_FALSE(h.keyer.keyLineClosed());
}

// {CUTNR}: 0 as T and 9 as N, at least three digits.
TEST(Messages, CutNumbersSendNineAsNAndZeroAsT) {
    struct Row {
        int serial;
        Text shown;
        std::string keyed;
    };
    for (const Row& r : {Row{190, U"1NT", ".---- -. -"}, Row{9, U"TTN", "- - -."},
                         Row{1999, U"1NNN", ".---- -. -. -."}}) {
        SCOPED_TRACE(r.serial);
        Station h;
        h.store.settings.serialNumber = r.serial;
        h.press(0, U"{CUTNR}");
        h.runUntil(8000 * kMs);
        EXPECT_EQ(h.view.texts[Control::Text2], r.shown);
        EXPECT_EQ(heard(h), r.keyed);
    }
}

// A prosign is one character: its elements one unit apart, then the 3 U after a character.
TEST(Prosigns, ElementsOneUnitApartAndNoCharacterGap) {
    Station h;
    h.press(0, U"<AR>");
    EXPECT_EQ(h.view.texts[Control::Text3], U"<AR>");
    h.runUntil(1500 * kMs);
    const std::vector<std::pair<std::int64_t, std::int64_t>> spans{
        {61000, 121000}, {181000, 361000}, {421000, 481000}, {541000, 721000}, {781000, 841000}};
    EXPECT_EQ(h.keyDownSpans(), spans);
    EXPECT_EQ(h.keying().back(), (Write{1022000, 888, 0}));
}

TEST(Prosigns, PastedTextMarksThemToo) {
    Station h;
    h.keyer.Paste(U"<SK> <AR");
    h.runUntil(3000 * kMs);
    EXPECT_EQ(heard(h), "...-.- / .- .-.");
}

// Typed: the sender waits at an open "<" until it closes or a second has passed.
TEST(Prosigns, TypedTextWaitsAtAnOpenSign) {
    Station h;
    h.type(U"<A");
    h.at(500 * kMs, [&] { h.type(U"R>"); });
    h.runUntil(2000 * kMs);
    EXPECT_EQ(heard(h), ".-.-.");
    ASSERT_FALSE(h.keyDownSpans().empty());
    EXPECT_EQ(h.keyDownSpans().front().first, 500 * kMs + U) << "PTT on at the close";
}

TEST(Prosigns, AnOpenSignIsSentAsItIsAfterOneSecond) {
    Station h;
    h.type(U"<AR");
    h.runUntil(3000 * kMs);
    EXPECT_EQ(heard(h), ".- .-.");
    // Waiting from the first tick at 1 ms, the "<" goes at 1001 ms: a slot of silence (1 U
    // and 3 U, then the 3 U after it) before the A.
    EXPECT_EQ(h.keyDownSpans().front().first, 1001 * kMs + 7 * U + kMs + U);
}

TEST(Prosigns, BackspaceOpensAClosedSignAgain) {
    Station h;
    h.keyer.Command2_Click();  // pause
    h.type(U"<AR>");
    EXPECT_EQ(h.view.texts[Control::Text3], U"<AR>");
    h.type(Text(1, 8));
    h.type(Text(1, 8));
    h.type(U"S>");
    EXPECT_EQ(h.view.texts[Control::Text3], U"<AS>");
    h.keyer.Command2_Click();  // go on
    h.runUntil(2000 * kMs);
    EXPECT_EQ(heard(h), ".-...");
}

// Backspace takes back what shows, not the actions a message keeps at its end.
TEST(Macros, BackspaceTakesBackTheLastCharacterShownBeforeTheMessagesActions) {
    Station h;
    h.keyer.Command2_Click();  // pause
    h.press(0, U"E{NR+}");
    h.type(Text(1, 8));
    EXPECT_EQ(h.view.texts[Control::Text3], U"E00");
    h.keyer.Command2_Click();  // go on
    h.runUntil(5000 * kMs);
    EXPECT_EQ(heard(h), ". ----- -----");
    EXPECT_EQ(h.state().SerijskiBroj, 8);
}

TEST(Macros, ExpandedWhenTheMessageEntersTheBuffer) {
    Station h;
    h.store.settings.callsign = U"YU1ABC";
    h.store.settings.serialNumber = 1234;
    h.press(2, U"{MYCALL} {NR} {CUTNR} {X} <BT>");
    EXPECT_EQ(h.view.texts[Control::Text3], U"YU1ABC 1234 1234 {X} <BT>");
    h.store.settings.callsign = U"K";
    h.reload();
    EXPECT_EQ(h.state().MessageF[2], U"{MYCALL} {NR} {CUTNR} {X} <BT>") << "the stored text stays";
}

TEST(Macros, UnknownMacrosAreNamedInTheButtonsToolTip) {
    Station h;
    h.store.settings.messages[1] = U"CQ {MYCAL} {nr} {FOO} {MYCAL}";
    h.reload();
    h.keyer.MessageButton_MouseMove(1);
    EXPECT_EQ(h.view.toolTips[Control::Command5],
              U"CQ {MYCAL} {nr} {FOO} {MYCAL}\nNot a macro, sent as written: {MYCAL} {FOO}");
    h.store.settings.messages[1] = U"CQ {MYCALL}";
    h.reload();
    h.keyer.MessageButton_MouseMove(1);
    EXPECT_EQ(h.view.toolTips[Control::Command5], U"CQ {MYCALL}");
}

TEST(SerialNumber, CountsOnlyAfterACompleteSend) {
    Station h;
    h.press(0, U"E {NR+} {CUTNR+}");
    h.runUntil(200 * kMs);
    EXPECT_EQ(h.state().SerijskiBroj, 7) << "not before the end";
    h.runUntil(15000 * kMs);
    EXPECT_EQ(h.state().SerijskiBroj, 8) << "once per message";
    EXPECT_EQ(h.store.saved, std::vector<int>{8});
    EXPECT_EQ(h.view.texts[Control::Text9], U"008");

    // Esc before the end: no count.
    h.press(0, U"E {NR+}");
    h.at(15300 * kMs, [&] { h.keyer.Form_KeyDown(kKeyEsc); });
    h.runUntil(20000 * kMs);
    EXPECT_EQ(h.state().SerijskiBroj, 8);
    EXPECT_EQ(h.store.saved, std::vector<int>{8});

    // {NR} alone never counts.
    h.press(0, U"{NR}");
    h.runUntil(30000 * kMs);
    EXPECT_EQ(h.state().SerijskiBroj, 8);
    EXPECT_EQ(h.view.texts[Control::Text2].substr(h.view.texts[Control::Text2].size() - 3), U"008");
}

// Five digits: after 99999 the count starts again at 1, said once, and the top is never sent
// again as the next number (a start used to clamp 100000 back to 99999).
TEST(SerialNumber, PastTheTopTheCountStartsAgainAtOneAndSaysSo) {
    Station h;
    h.store.settings.serialNumber = kMaxSerialNumber;
    h.press(0, U"E {NR+}");
    h.runUntil(15000 * kMs);
    EXPECT_EQ(h.state().SerijskiBroj, 1);
    EXPECT_EQ(h.store.saved, std::vector<int>{1});
    EXPECT_EQ(h.view.texts[Control::Text9], U"001");
    ASSERT_EQ(h.view.messages.size(), 1u);
    EXPECT_NE(h.view.messages[0].find("99999"), std::string::npos) << h.view.messages[0];
}

// Another instance on the file counted further: the keyer goes on from there, never back.
TEST(SerialNumber, ANumberTheFileTookInsteadIsWhereTheCountGoesOn) {
    Station h;
    h.keyer.SerialNumberTaken(13);
    EXPECT_EQ(h.state().SerijskiBroj, 13);
    EXPECT_EQ(h.view.texts[Control::Text9], U"013");
    h.keyer.SerialNumberTaken(9);
    EXPECT_EQ(h.state().SerijskiBroj, 13) << "went back";
}

struct SpeedCase {
    const char* name;
    Text message;
    std::vector<std::int64_t> dotsMs;
};

class SpeedMacro : public ::testing::TestWithParam<SpeedCase> {};

// At speed 140 (20 WPM, U 60 ms): 25 WPM is 48 ms, 15 WPM 80 ms, 30 WPM 40 ms.
INSTANTIATE_TEST_SUITE_P(Macros, SpeedMacro,
                         ::testing::Values(SpeedCase{"Faster", U"E{WPM+5}E", {60, 48}},
                                           SpeedCase{"Slower", U"E{WPM-5}E", {60, 80}},
                                           SpeedCase{"TwoSteps", U"{WPM+5}E{WPM+5}E", {48, 40}},
                                           SpeedCase{
                                               "NoSlowerThanTheSpinButton", U"{WPM-99}E", {199}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(SpeedMacro, TheRestOfTheMessageThenTheSpeedBefore) {
    const SpeedCase& c = GetParam();
    Station h;
    h.press(0, c.message);
    h.runUntil(5000 * kMs);
    h.type(U"E");  // after the message: the operator's speed again
    h.runUntil(10000 * kMs);
    std::vector<std::int64_t> lengths;
    for (const auto& [down, up] : h.keyDownSpans())
        lengths.push_back((up - down) / kMs);
    std::vector<std::int64_t> expected = c.dotsMs;
    expected.push_back(60);
    EXPECT_EQ(lengths, expected);
    EXPECT_EQ(h.state().UnitDelay, 60);
    EXPECT_EQ(h.state().SpinButton1.Value(), 140) << "the speed box keeps the operator's speed";
}

TEST(Macros, AnAbortedMessageGivesBackTheSpeedToo) {
    Station h;
    h.press(0, U"{WPM+5}EEEEEEEE");
    h.at(300 * kMs, [&] { h.keyer.Form_KeyDown(kKeyEsc); });
    h.runUntil(2000 * kMs);
    EXPECT_EQ(h.state().UnitDelay, 60);
}

TEST(Macros, ASpeedTheOperatorSetsMeanwhileStays) {
    Station h;
    h.press(0, U"{WPM+5}EEEE");
    h.at(100 * kMs, [&] { h.keyer.SpinButton1_SpinUp(); });
    h.runUntil(3000 * kMs);
    EXPECT_EQ(h.state().UnitDelay, 59);
}

// "E" with a 2 s repeat: PTT off at 303 ms after the first, on again exactly 2 s later.
TEST(Repeat, SendsAgainNSecondsAfterItEnded) {
    Station h;
    h.press(0, U"E{REPEAT 2}");
    EXPECT_EQ(h.view.colours[Control::Command3], kYellow) << "the window shows the repeat";
    h.runUntil(5000 * kMs);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 3u);
    std::vector<std::int64_t> pttOn, pttOff;
    int last = 0;
    for (const Write& w : h.keying()) {
        if ((w.value & 2) && !(last & 2))
            pttOn.push_back(w.us);
        if (!(w.value & 2) && (last & 2))
            pttOff.push_back(w.us);
        last = w.value;
    }
    ASSERT_GE(pttOn.size(), 3u);
    ASSERT_GE(pttOff.size(), 2u);
    EXPECT_EQ(pttOff[0], 303 * kMs) << "a tick later for the repeat's own code";
    EXPECT_EQ(pttOn[1], pttOff[0] + 2000 * kMs);
    EXPECT_EQ(pttOn[2], pttOff[1] + 2000 * kMs);
    EXPECT_EQ(spans[1].first - pttOn[1], U) << "no word space before a repeat";
    h.keyer.MessageButton_MouseMove(0);
    EXPECT_NE(h.view.toolTips[Control::Command3].find(U"Repeating"), Text::npos);
}

struct StopCase {
    const char* name;
    std::function<void(Station&)> stop;
};

class RepeatStops : public ::testing::TestWithParam<StopCase> {};

INSTANTIATE_TEST_SUITE_P(
    Repeat, RepeatStops,
    ::testing::Values(StopCase{"Esc", [](Station& s) { s.keyer.Form_KeyDown(kKeyEsc); }},
                      StopCase{"TypedCharacter", [](Station& s) { s.keyer.Form_KeyPress(U'T'); }},
                      StopCase{"AnotherMessageKey", [](Station& s) { s.press(1, U"T"); }},
                      StopCase{"Paddle", [](Station& s) { s.paddle->setDot(true); }},
                      StopCase{"PaddleInIambicMode",
                               [](Station& s) {
                                   KeyingSettings k;
                                   k.mode = PaddleMode::IambicB;
                                   s.keyer.setKeying(k);
                                   s.paddle->setDash(true);
                               }},
                      StopCase{"LoggerAbort",
                               [](Station& s) {
                                   ControlProtocol p(s.keyer, {});
                                   p.receive(
                                       "\x1b"
                                       "4",
                                       "A");
                               }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(RepeatStops, NoMoreRepeats) {
    const StopCase& c = GetParam();
    // While the message goes and while it waits for its next turn.
    for (const std::int64_t stopAt : {100 * kMs, 1000 * kMs}) {
        SCOPED_TRACE(stopAt);
        Station h;
        h.press(0, U"E{REPEAT 1}");
        h.at(stopAt, [&] { c.stop(h); });
        h.at(stopAt + 30 * kMs, [&] {
            h.paddle->setDot(false);
            h.paddle->setDash(false);
        });
        h.runUntil(6000 * kMs);
        // What the stop itself keys (a word space apart from the message) is over by then; a
        // repeat would come 1 s after it.
        for (const auto& [down, up] : h.keyDownSpans())
            EXPECT_LT(down, stopAt + 900 * kMs);
        EXPECT_FALSE(h.keyer.repeating());
        EXPECT_EQ(h.view.colours[Control::Command3], kButtonFace);
        EXPECT_FALSE(h.keyer.keyLineClosed());
    }
}

// F12: key down with PTT for 10 s, longer than the key-down watchdog's 2 s and nothing else.
TEST(Tune, TenSecondsWithPttAndTheWatchdogLetsItRun) {
    Station h;
    h.keyer.Form_KeyDown(kKeyF12);
    h.runUntil(12000 * kMs);
    ASSERT_EQ(h.keyDownSpans().size(), 1u);
    EXPECT_EQ(h.keyDownSpans()[0], (std::pair<std::int64_t, std::int64_t>{kMs, 10001 * kMs}));
    EXPECT_EQ(h.keying().front().value, 2) << "PTT before the key";
    EXPECT_TRUE(h.view.messages.empty());
    EXPECT_EQ(h.lastValue(), 0);
    EXPECT_FALSE(h.keyer.tuning());
}

struct TuneStopCase {
    const char* name;
    std::function<void(Station&)> stop;
};

class TuneStops : public ::testing::TestWithParam<TuneStopCase> {};

INSTANTIATE_TEST_SUITE_P(
    Tune, TuneStops,
    ::testing::Values(TuneStopCase{"Esc", [](Station& s) { s.keyer.Form_KeyDown(kKeyEsc); }},
                      TuneStopCase{"SecondF12", [](Station& s) { s.keyer.Form_KeyDown(kKeyF12); }},
                      TuneStopCase{"LoggerAbort",
                                   [](Station& s) {
                                       ControlProtocol p(s.keyer, {});
                                       p.receive(
                                           "\x1b"
                                           "4",
                                           "A");
                                   }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(TuneStops, EndTheCarrierAtOnce) {
    Station h;
    h.keyer.Form_KeyDown(kKeyF12);
    h.at(3000 * kMs, [&] { GetParam().stop(h); });
    h.runUntil(12000 * kMs);
    ASSERT_EQ(h.keyDownSpans().size(), 1u);
    EXPECT_LE(h.keyDownSpans()[0].second, 3001 * kMs);
    EXPECT_EQ(h.lastValue(), 0);
    EXPECT_TRUE(h.view.messages.empty());
}

// A tune goes after the text waiting; the logger's ESC c keys the same carrier.
TEST(Tune, AfterTheTextWaitingAndFromTheLogger) {
    Station h;
    ControlProtocol logger(h.keyer, {});
    h.type(U"E");
    h.keyer.Form_KeyDown(kKeyF12);
    h.runUntil(11000 * kMs);
    logger.receive(
        "\x1b"
        "c3",
        "A");
    h.runUntil(15000 * kMs);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].second - spans[0].first, U);
    EXPECT_EQ(spans[1].first, spans[0].second + 3 * U + kMs);
    EXPECT_EQ(spans[1].second - spans[1].first, 10000 * kMs);
    EXPECT_EQ(spans[2].second - spans[2].first, 3000 * kMs);
    EXPECT_TRUE(h.view.messages.empty());
}

}  // namespace
}  // namespace vadazu::test

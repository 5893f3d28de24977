// Typed text, message keys, speed and frequency, the toggles and the TX button.
#include <gtest/gtest.h>

#include "engine/Morse.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

// One row of typed keys: before is in the buffer first, the keys follow one by one, and after is
// the whole buffer expected, not just what the keys added.
struct KeysCase {
    const char* name;
    Text before;
    std::vector<char32_t> keys;
    Text after;
};

class TypedKeys : public ::testing::TestWithParam<KeysCase> {};

// Backspace stops at a leading space: from " k" the first one takes the k and the second takes
// nothing. Tab and line ends typed as keys add nothing, whereas in a paste they part words.
INSTANTIATE_TEST_SUITE_P(
    OperatorInput, TypedKeys,
    ::testing::Values(KeysCase{"Appends", U"", {U'c', U'Q', U' ', U'?'}, U"cQ ?"},
                      KeysCase{"ControlCodesNotAppended", U"", {13, 9, 27, 10, 127, U'x'}, U"x"},
                      KeysCase{"BackspaceTakesBack", U"ab", {8}, U"a"},
                      KeysCase{"BackspaceOnEmpty", U"", {8}, U""},
                      KeysCase{"BackspaceKeepsTheLeftSpace", U" ", {8}, U" "},
                      KeysCase{"BackspaceAfterTheLeftSpace", U" k", {8, 8}, U" "},
                      KeysCase{"NonAscii", U"", {0x0160, 0x00E9}, U"\u0160\u00E9"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(TypedKeys, BufferAndItsBox) {
    const KeysCase& c = GetParam();
    Harness h;
    // The clock is never run in this test, so nothing is keyed and Text1Pri still holds the whole
    // text.
    h.keyer.PastePrepared(c.before);
    for (char32_t k : c.keys)
        h.keyer.Form_KeyPress(k);
    EXPECT_EQ(h.state().Text1Pri, c.after);
    // Rows that leave the buffer as it was, such as Backspace on an empty one, say nothing about
    // the box.
    if (c.after != c.before) {
        EXPECT_EQ(h.view.texts[Control::Text3], c.after);
    }
}

TEST(OperatorInput, PastedLinesAreWordsApartAndControlCodesAreDropped) {
    Harness h;
    // CR and LF together make one blank, and a lone CR, LF or tab makes one too. The codes 07 and
    // 1b vanish without a blank, so 73 and the exclamation mark stay joined.
    h.keyer.Paste(U"CQ CQ\r\nDE YU1ABC\nK\tK\r73\x07\x1b!");
    EXPECT_EQ(h.state().Text1Pri, U"CQ CQ DE YU1ABC K K 73!");
    EXPECT_EQ(h.view.texts[Control::Text3], h.state().Text1Pri);
}

TEST(OperatorInput, NoCharacterIsLostAfterSpeedChanges) {
    Harness h;
    for (int i = 0; i < 3; ++i) {
        h.keyer.SpinButton1_SpinUp();
        h.type(U"ab");
    }
    EXPECT_EQ(h.state().Text1Pri, U"ababab");
}

TEST(OperatorInput, MessageKeysAndButtonsAppendTheMessage) {
    Harness h;
    h.store.settings.messages[0] = U"CQ CQ";
    h.store.settings.messages[5] = U"73";
    // The messages were put in the store after the keyer was built, so they have to be reloaded
    // before a key can send them.
    h.reload();
    h.keyer.Form_KeyDown(kKeyF1);
    // Button 5 and F6 stand for the same entry, messages[5], counted from 0; hence 73 twice.
    h.keyer.MessageButton_Click(5);
    h.keyer.Form_KeyDown(kKeyF6);
    h.keyer.Form_KeyDown(118);  // F7: nothing
    // Each a word space apart from the one before.
    EXPECT_EQ(h.state().Text1Pri, U"CQ CQ 73 73");
    EXPECT_EQ(h.view.texts[Control::Text3], U"CQ CQ 73 73");
    h.keyer.MessageButton_MouseMove(5);
    EXPECT_EQ(h.view.toolTips[Control::Command9], U"73");
    h.keyer.Form_KeyDown(kKeyEsc);
    EXPECT_EQ(h.state().Prekini, 1);
}

TEST(OperatorInput, SpeedChangeSetsTheUnitAndItsToolTip) {
    Harness h;
    struct Row {
        // The unit is 200 less the speed, in ms, and the dot speed is 1200 / unit. Speed 140 gives
        // 60 ms and 20 WPM; a PARIS word then lasts 58 * 60 + 6 = 3486 ms, which is 17 a minute.
        // At 200 the unit is 0 and no speed can be worked out, so the tip shows a dash.
        int value;
        int unit;
        const char32_t* tip;
    };
    // The dot speed, and the PARIS speed of the 4 U and 11 U gaps: 58 U and 6 ticks a word.
    for (const Row& r :
         {Row{140, 60, U"20 WPM (PARIS 17 WPM)"}, Row{1, 199, U"6 WPM (PARIS 5 WPM)"},
          Row{200, 0, U"\u2014 WPM"}, Row{500, 0, U"\u2014 WPM"}}) {
        h.keyer.setSpeed(r.value);
        EXPECT_EQ(h.state().UnitDelay, r.unit) << r.value;
        EXPECT_EQ(h.view.toolTips[Control::Text1_0], Text(r.tip)) << r.value;
    }
    // The last row asked for 500: both the box and the state hold the limit, 200.
    EXPECT_EQ(h.view.texts[Control::Text1_0], U"200");
    EXPECT_EQ(h.state().Speed, 200);
}

// A port that opens and keeps what is written, as a device does.
class WorkingDevice : public LatchingDevice {
  public:
    WorkingDevice() : LatchingDevice("serial:/dev/ttyS9") {}
};

TEST(StatusLine, TheSpeedThePaddleModeAndThePortAtAGlance) {
    Harness h;
    EXPECT_EQ(h.view.texts[Control::Label7],
              U"20 WPM (PARIS 17 WPM)\npaddle single, LPT1 simulated");
    // Ports count from 0 here, so 1 is LPT2 in the status line.
    ASSERT_EQ(h.bus.bind(1, std::make_unique<WorkingDevice>()), "");
    h.keyer.Option_Click(1);
    EXPECT_EQ(h.view.texts[Control::Label7],
              U"20 WPM (PARIS 17 WPM)\npaddle single, LPT2 on serial:/dev/ttyS9");
    // With the 3 U and 7 U gaps the PARIS speed is the dot speed.
    KeyingSettings keying = h.state().Tastovanje;
    // Starting from a copy of the current keying changes only the mode and the gaps.
    keying.mode = PaddleMode::IambicB;
    keying.spacing = Spacing::Standard3_7;
    h.keyer.setKeying(keying);
    EXPECT_EQ(h.view.texts[Control::Label7], U"20 WPM\npaddle iambic-b, LPT2 on serial:/dev/ttyS9");
    // Speed 150 is a unit of 50 ms, and 1200 / 50 = 24.
    h.keyer.setSpeed(150);
    EXPECT_EQ(h.view.texts[Control::Label7], U"24 WPM\npaddle iambic-b, LPT2 on serial:/dev/ttyS9");
    // A paddle of its own (Uredjaji Rucica) is named.
    KeyboardPaddle keyboard(h.paddle);
    h.keyer.setPaddleSource(&keyboard);
    h.keyer.showStatusLine();
    EXPECT_EQ(h.view.texts[Control::Label7],
              U"24 WPM\npaddle iambic-b on keyboard, LPT2 on serial:/dev/ttyS9");
    // The keyboard paddle is destroyed before the harness, being declared after it, so the keyer
    // must let go of it first.
    h.keyer.setPaddleSource(nullptr);
}

// PgUp and PgDn, the loggers' speed keys: the next whole dot speed, always at least a step.
TEST(OperatorInput, PageUpAndPageDownStepTheSpeedBy1Wpm) {
    struct Row {
        int speed;
        int key;
        int after;
        const char* why;
    };
    // 21 WPM needs 1200 / 21 = 57.1 ms, rounded to 57, hence speed 200 - 57 = 143. From 190 the
    // unit is 10 ms and 121 WPM rounds to 10 again, so the speed moves by one step instead.
    for (const Row& r : {
             Row{140, kKeyPageUp, 143, "20 WPM to 21: a unit of 57 ms"},
             Row{140, kKeyPageDown, 137, "20 WPM to 19: 63 ms"},
             Row{190, kKeyPageUp, 191, "120 WPM: 121 rounds to the same unit, one step then"},
             Row{191, kKeyPageDown, 190, "back down by a step"},
             Row{200, kKeyPageUp, 200, "the fastest stays"},
             Row{1, kKeyPageDown, 1, "the slowest stays"},
         }) {
        Harness h(r.speed);
        h.keyer.Form_KeyDown(r.key);
        EXPECT_EQ(h.state().Speed, r.after) << r.why;
        EXPECT_EQ(h.view.texts[Control::Text1_0], fromAscii(std::to_string(r.after))) << r.why;
        EXPECT_EQ(h.state().Text1Pri, U"") << "the key types nothing";
    }
}

TEST(OperatorInput, FrequencyChangeLeavesTheActiveFrequency) {
    Harness h;
    h.keyer.setToneFrequency(950);
    EXPECT_EQ(h.state().ToneFrequency, 950);
    EXPECT_EQ(h.state().ActiveToneFrequency, 700);
    EXPECT_EQ(h.view.texts[Control::Text1_1], U"950");
    // The new tone becomes the active one through this button, not when it is set; after two
    // clicks 950 is active and the button is yellow.
    h.keyer.Command10_Click();
    h.keyer.Command10_Click();
    EXPECT_EQ(h.state().ActiveToneFrequency, 950);
    EXPECT_EQ(h.view.colours[Control::Command10], kYellow);
}

TEST(TransmitterControl, TxButtonTogglesAndOptionsSelectThePort) {
    Harness h;
    h.keyer.Command1_Click();
    h.keyer.Command1_Click();
    h.keyer.Option_Click(1);
    h.keyer.Command1_Click();
    h.keyer.Option_Click(2);  // releases the PTT it leaves on
    // Choosing the second port adds no write, as PTT was already off. Leaving it with PTT on
    // writes 0 to its own address, 632, before the third port is used.
    EXPECT_EQ(h.keying(), (std::vector<Write>{{0, 888, 2}, {0, 888, 0}, {0, 632, 2}, {0, 632, 0}}));
    // The status register lies one above the port's data address, here 956.
    EXPECT_EQ(h.state().SPTadresa, 957);
    EXPECT_EQ(h.view.colours[Control::Command1], kMenuColour);
}

TEST(Morse, TableLowersTheCopyAndKnowsNoOtherCharacter) {
    struct Row {
        Text in;
        const char* pattern;
    };
    for (const Row& r :
         {Row{U"A", ".-"}, Row{U"e", "."}, Row{U" ", "/"}, Row{U"0", "-----"}, Row{U"?", "..--.."},
          Row{U"$", "...-..-"}, Row{U"=", "-...-"}, Row{U"+", ".-.-."}, Row{U"@", ".--.-."},
          Row{U"#", ""}, Row{U"\u00C9", "..-.."}, Row{U"", ""}, Row{U"ab", ""}}) {
        // CharToMorse lowers the text it is given in place, so it gets a copy and the row stays as
        // typed for the failure message.
        Text copy = r.in;
        EXPECT_EQ(CharToMorse(copy), r.pattern) << toUtf8(r.in);
        if (r.in == U"A") {
            EXPECT_EQ(copy, U"a");
        }
    }
}

}  // namespace
}  // namespace vadazu::test

// A logger's requests, in virtual time: what is keyed, at which speed, and what goes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/ControlProtocol.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

// A std::string, so that kEsc + "2 20" joins the two at run time. Written as one literal, the
// digit after \x1b would be read as part of the hex escape.
const std::string kEsc = "\x1b";

struct Reply {
    // Virtual time of the callback in microseconds, so a test can compare it with a key-up
    // exactly.
    std::int64_t us;
    std::string client;
    std::string text;
};

// A test hands requests to the protocol either at a set virtual time through send(), or at the
// present moment by calling receive() itself. Nothing is keyed until runUntil() moves the clock.
// Results are then read from the key line the harness recorded, from the state and view, and from
// the replies and log lines collected here.
struct Rig {
    // The argument is the speed box, not WPM: the unit is 200 minus it, so the default 140 gives
    // 60 ms, which is 1200 / 60 = 20 WPM.
    explicit Rig(int speed = 140) : h(speed) {}
    void send(std::int64_t us, const std::string& request, const std::string& client = "A") {
        // The request and the client are captured by value, since the event runs after send() has
        // returned and its arguments may be gone.
        h.at(us, [this, request, client] { protocol.receive(request, client); });
    }
    // Everything that was keyed, read from the key line: "." and "-", a blank between characters
    // and " / " between words, for a unit of `unitMs`.
    std::string heard(int unitMs) const {
        const auto spans = h.keyDownSpans();
        std::string out;
        // Morse gaps are nominally 1, 3 and 7 units, and marks 1 and 3, so the limits of 2 and 6
        // units lie between them. At 60 ms a gap of 180 ms falls between 120 and 360 and gives one
        // blank, while 420 ms gives " / ". A wrong unitMs turns dots into dashes or the reverse.
        const std::int64_t u = std::int64_t{unitMs} * 1000;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (i > 0) {
                const std::int64_t gap = spans[i].first - spans[i - 1].second;
                out += gap < 2 * u ? "" : gap < 6 * u ? " " : " / ";
            }
            out += spans[i].second - spans[i].first < 2 * u ? "." : "-";
        }
        return out;
    }
    // The marks only, in the order keyed, in whole milliseconds: the division drops anything
    // smaller. Gaps are not covered, so a test that cares about them reads keyDownSpans() itself.
    std::vector<std::int64_t> lengthsMs() const {
        std::vector<std::int64_t> out;
        for (const auto& [down, up] : h.keyDownSpans())
            out.push_back((up - down) / 1000);
        return out;
    }
    // Bit 0 of the value last written to the port is the key and bit 1 is PTT. The port and the
    // keyer's own idea of the line must both say open, as one could be released without the other.
    bool keyOpen() const { return (h.lastValue() & 1) == 0 && !h.keyer.keyLineClosed(); }

    // The order of the members matters: protocol is built from h.keyer and its callbacks write to
    // replies and logs, so it comes last and is destroyed first.
    Harness h;
    std::vector<Reply> replies;
    std::vector<std::string> logs;
    ControlProtocol protocol{h.keyer,
                             [this](const std::string& c, const std::string& t) {
                                 // Stamped when the protocol calls back, not when the test looks,
                                 // so late or early replies show up.
                                 replies.push_back({h.clock.nowUs(), c, t});
                             },
                             [this](const std::string& line) { logs.push_back(line); }};
};

// --- text and signs

struct HeardCase {
    const char* name;
    // One datagram each. A case with several shows that the split between datagrams leaves no
    // trace in what is keyed.
    std::vector<std::string> requests;
    std::string heard;  // at 20 WPM, unit 60 ms
};

class Heard : public ::testing::TestWithParam<HeardCase> {};

INSTANTIATE_TEST_SUITE_P(
    ControlText, Heard,
    ::testing::Values(HeardCase{"Letters", {"cq"}, "-.-. --.-"},
                      HeardCase{"CapitalsAsSmall", {"CQ"}, "-.-. --.-"},
                      HeardCase{"Words", {"e e"}, ". / ."},
                      HeardCase{"DatagramsAreOneStream", {"c", "q"}, "-.-. --.-"},
                      HeardCase{"TrailingLineEndsStripped", {"e\r\n"}, "."},
                      // No sign: skipped, no silence in its place.
                      HeardCase{"NoSignSkipped", {"a#b"}, ".- -..."},
                      HeardCase{"AR", {"*"}, ".-.-."}, HeardCase{"SK", {"<"}, "...-.-"},
                      HeardCase{"BK", {">"}, "-...-.-"}, HeardCase{"SN", {"!"}, "...-."},
                      HeardCase{"AS", {"&"}, ".-..."}, HeardCase{"KN", {"("}, "-.--."},
                      HeardCase{"BT", {"="}, "-...-"},
                      // Speed steps key nothing themselves.
                      HeardCase{"SpeedStepsSilent", {"e+-e"}, ". ."},
                      HeardCase{"CaretDropsTheRest", {"ab^cd"}, ".- -..."},
                      HeardCase{"NulEnds", {std::string("e\0t", 3)}, "."},
                      HeardCase{"EscapeKeysNothing", {kEsc + "2 20", "e"}, "."}),
    [](const auto& p) { return std::string(p.param.name); });

// The requests go in one microsecond apart, so all of them are waiting before the first element
// ends and they must join into one stream. Eight seconds is ample for the longest text here, after
// which key and PTT both have to be off.
TEST_P(Heard, KeyedAsTheLoggerMeant) {
    const HeardCase& c = GetParam();
    Rig r;
    std::int64_t t = 500;
    for (const std::string& request : c.requests)
        r.send(t++, request);
    r.h.runUntil(8000 * kMs);
    EXPECT_EQ(r.heard(60), c.heard);
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0) << "transmitter off at the end";
}

// On the 1 ms grid, where the sender's tick for a typed character falls too.
TEST(ControlText, KeyedExactlyAsTyped) {
    // Two stations run side by side, one fed by a datagram and one by typing at the same
    // microsecond. The recorded writes carry time, address and value, so a difference in any of
    // them fails the test, not just a difference in the Morse.
    Rig net;
    net.send(1000, "cq de yu1");
    Rig typed;
    typed.h.at(1000, [&] { typed.h.type(U"cq de yu1"); });
    net.h.runUntil(12000 * kMs);
    typed.h.runUntil(12000 * kMs);
    EXPECT_EQ(net.h.recorder.writes, typed.h.recorder.writes);
    EXPECT_EQ(net.h.view.texts[Control::Text2], typed.h.view.texts[Control::Text2]);
}

TEST(ControlText, ShownInTheSendBufferAsSent) {
    Rig r;
    // Received before the clock has moved, so the next check sees the whole text still waiting,
    // speed step included.
    r.protocol.receive("cq+*<", "A");
    EXPECT_EQ(r.h.view.texts[Control::Text3], U"cq+*<");
    r.h.runUntil(4000 * kMs);
    // The sent-text line shows what went on the air: the speed step did not.
    EXPECT_EQ(r.h.view.texts[Control::Text2], U"cq*<");
}

// "~" adds two units of space after the character that follows it.
TEST(ControlText, HalfSpaceAfterTheNextCharacter) {
    // "eee" is the measure for "e~ee". The "~" stands before the second "e", so the first two dots
    // keep their distance and only the third moves, by 2 x 60 = 120 ms.
    Rig plain;
    plain.send(500, "eee");
    Rig half;
    half.send(500, "e~ee");
    plain.h.runUntil(2000 * kMs);
    half.h.runUntil(2000 * kMs);
    const auto p = plain.h.keyDownSpans();
    const auto s = half.h.keyDownSpans();
    ASSERT_EQ(p.size(), 3u);
    ASSERT_EQ(s.size(), 3u);
    // The start of the second dot must not shift, which shows the extra space is put after that
    // character and not in front of it.
    EXPECT_EQ(s[1].first - s[0].first, p[1].first - p[0].first);
    // Within the sender's 1 ms tick.
    EXPECT_NEAR(static_cast<double>(s[2].first - s[1].first),
                static_cast<double>(p[2].first - p[1].first + 120 * kMs), 1000.0);
}

// --- speed

TEST(ControlSpeed, StepsActWhenReachedAndStay) {
    Rig r;  // unit 60 ms: 20 WPM
    // Each sign is a step of 2 WPM: 20 up to 22 for the second and third dots, then two steps down
    // to 18 for the fourth. The second datagram has no sign and still goes at 22, so a step
    // outlasts the text it came in.
    r.send(500, "e+e");
    r.send(600, "e");
    r.send(700, "--e");
    r.h.runUntil(4000 * kMs);
    // 22 WPM: 1200 / 22 = 54.5, so 55 ms; 18 WPM: 67 ms.
    EXPECT_EQ(r.lengthsMs(), (std::vector<std::int64_t>{60, 55, 55, 67}));
    // 200 minus the 67 ms unit is 133. The box is moved by the steps in the text just as by a
    // setting.
    EXPECT_EQ(r.h.state().SpinButton1.Value(), 200 - 67);
    EXPECT_EQ(r.h.view.texts[Control::Text1_0], U"133") << "the speed box follows";
}

// Values of 4 to 60 WPM are taken, and the unit is 1200 / WPM rounded to whole milliseconds: 7 WPM
// gives 171.4, so 171, and the box 200 - 171 = 29. Leading blanks are allowed, but anything after
// the number makes the whole request void, and the start values stay.
TEST(ControlSpeed, SetByEscapeTwo) {
    struct Case {
        const char* value;
        int spin;    // the speed box: 200 - unit, or the start value 140 when nothing changes
        int unitMs;  // beyond the box's slowest, 199 ms, the box stays at 1
        const char* why;
    };
    const Case cases[] = {
        {"24", 150, 50, "1200 / 24 = 50 ms"},
        {" 6", 1, 200, "tlf's right-aligned speed: 200 ms, one more than the box holds"},
        {"4", 1, 300, "the lowest speed"},
        {"5", 1, 240, "5 WPM"},
        {"7", 29, 171, "the slowest the box holds in whole WPM"},
        {"60", 180, 20, "the highest speed"},
        {"+30", 160, 40, "a sign is accepted"},
        {"  25", 152, 48, "48 ms"},
        {"61", 140, 60, "above the range"},
        {"3", 140, 60, "below the range"},
        {"-5", 140, 60, "negative"},
        {"24 ", 140, 60, "trailing blank: not the whole rest"},
        {"2.5", 140, 60, "not whole"},
        {"x", 140, 60, "not a number"},
        {"", 140, 60, "no value"},
        {"99999999999999", 140, 60, "far too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig r;
        // Nothing waits to be keyed, so the setting takes effect inside this call and the state
        // can be checked without running the clock.
        r.protocol.receive(kEsc + "2" + c.value, "A");
        EXPECT_EQ(r.h.state().SpinButton1.Value(), c.spin);
        EXPECT_EQ(r.h.state().UnitDelay, c.unitMs);
        r.send(500, "e");
        r.h.runUntil(3000 * kMs);
        // The dot on the line is measured too, because the box cannot show units above 199 ms: for
        // 6, 5 and 4 WPM it reads 1 while the keying still runs at 200, 240 and 300 ms.
        EXPECT_EQ(r.lengthsMs(), std::vector<std::int64_t>{c.unitMs}) << "keyed at that unit";
    }
}

TEST(ControlSpeed, StepsStopAtTheLimits) {
    Rig fast;
    fast.protocol.receive(kEsc + "2 58", "A");
    // 58 plus 40 steps of 2 would be 138 WPM, which is cut to 60, a unit of 20 ms.
    fast.protocol.receive(std::string(40, '+') + "e", "A");
    fast.h.runUntil(3000 * kMs);
    EXPECT_EQ(fast.h.state().UnitDelay, 20) << "60 WPM";
    // If the excess steps were remembered, one step down would leave the speed at 60. Counted from
    // the limit it gives 58 WPM, and 1200 / 58 = 20.7 makes 21 ms.
    fast.protocol.receive("-e", "A");
    fast.h.runUntil(4000 * kMs);
    EXPECT_EQ(fast.h.state().UnitDelay, 21) << "58 WPM: the steps counted from 60";

    Rig slow;
    slow.protocol.receive(std::string(40, '-') + "e", "A");
    slow.h.runUntil(3000 * kMs);
    EXPECT_EQ(slow.h.state().UnitDelay, 300) << "4 WPM";
    // The same at the other end: 4 plus three steps of 2 is 10 WPM, a unit of 120 ms.
    slow.protocol.receive("+++e", "A");
    slow.h.runUntil(6000 * kMs);
    EXPECT_EQ(slow.h.state().UnitDelay, 120) << "10 WPM: the steps counted from 4";
}

// --- replies

TEST(ControlReplies, CaretAnswersOnceKeyedCompletely) {
    Rig r;
    // The reply repeats the text ahead of the caret with a line end added. "cd" is neither keyed
    // nor repeated, and the reply may not come before the last key-up.
    r.send(500, "ab^cd", "A");
    r.h.runUntil(3000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].client, "A");
    EXPECT_EQ(r.replies[0].text, "ab\r\n");
    EXPECT_GE(r.replies[0].us, r.h.keyDownSpans().back().second);
}

// The reply text is taken down at once but waits for text to be keyed. The speed request in
// between keys nothing and so does not set it off. The reply keeps its leading "h", and once given
// it is used up.
TEST(ControlReplies, EscapeHAnswersAfterTheNextRequest) {
    Rig r;
    r.send(500, kEsc + "hDONE", "B");
    r.send(600, kEsc + "2 20", "B");
    r.send(700, "ee", "B");
    r.h.runUntil(3000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].text, "hDONE\r\n");
    EXPECT_GE(r.replies[0].us, r.h.keyDownSpans().back().second);
    // One shot.
    r.send(3100 * kMs, "e", "B");
    r.h.runUntil(4000 * kMs);
    EXPECT_EQ(r.replies.size(), 1u);
}

// "A" is waiting for its caret reply when another client, "C", aborts. The word "break" goes to
// the one who was waiting, not to the one who aborted, so "A" does not wait for an answer that can
// no longer come.
TEST(ControlReplies, AbortSendsBreakAndDropsTheRest) {
    Rig r;
    r.send(500, "paris^", "A");
    // At 100 ms the first dot of "p" is on the air, from about 60 to 120 ms. It keeps its full
    // length and the rest of the letter is dropped.
    r.send(100 * kMs, kEsc + "4", "C");
    r.h.runUntil(5000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].client, "A");
    EXPECT_EQ(r.replies[0].text, "break\r\n");
    EXPECT_EQ(r.heard(60), ".") << "the element on the air finishes, not the character";
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0);
    // Keying works at once after it.
    r.send(5000 * kMs + 500, "e^", "A");
    r.h.runUntil(6000 * kMs);
    EXPECT_EQ(r.heard(60), ". / .");
    EXPECT_EQ(r.replies.back().text, "e\r\n");
}

TEST(ControlReplies, OperatorEscLeavesNoStaleReply) {
    Rig r;
    r.send(500, "paris^", "A");
    // The operator's key goes to the keyer directly, not through the protocol. The reply still due
    // for "paris" has to go with the text: it is neither sent as "break" nor given later in answer
    // to the "e".
    r.h.at(100 * kMs, [&] { r.h.keyer.Form_KeyDown(kKeyEsc); });
    r.send(2000 * kMs, "e^", "A");
    r.h.runUntil(3000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].text, "e\r\n");
}

TEST(ControlReplies, AnUnknownReplyPointDropsNothing) {
    Rig r;
    // Events run by their time and not in the order of these calls, so the character set for 400
    // us is in the buffer before this text arrives.
    r.send(500, "e^", "A");
    // A private-use character typed ahead of it, as an input method could.
    r.h.at(400, [&] { r.h.keyer.Form_KeyPress(0xF0000 + 77); });
    r.h.runUntil(1000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].text, "e\r\n");
}

// --- escapes

TEST(ControlEscapes, TlfStartUpThenTextKeysAtItsSpeed) {
    // A logger's whole opening sequence in one burst, with no time passing between the requests.
    // Each must have taken effect when the "e" is keyed: 24 WPM is a unit of 50 ms, and the tone
    // is 600 Hz.
    Rig r;
    // Text already in the buffer before the logger starts. The reset that opens the sequence must
    // clear it, or more than the single 50 ms dot would be heard.
    r.h.keyer.PastePrepared(U"old text");
    // Back to back, as tlf sends them, then a message.
    for (const std::string& request :
         {kEsc + "0", kEsc + "3600", kEsc + "g70", kEsc + "2 24", kEsc + "70", kEsc + "d0"})
        r.protocol.receive(request, "T");
    r.protocol.receive("e\n", "T");
    r.h.runUntil(1000 * kMs);
    EXPECT_EQ(r.lengthsMs(), std::vector<std::int64_t>{50});
    EXPECT_EQ(r.h.state().SpinButton2.Value(), 600);
    EXPECT_EQ(r.h.view.texts[Control::Text1_1], U"600");
    EXPECT_EQ(r.h.toneStarts, std::vector<double>{600.0});
    EXPECT_EQ(r.protocol.volume(), 70);
}

TEST(ControlEscapes, ResetRestoresStartUpValuesAndKeyingGoesOn) {
    // Every setting is first moved away from its start value, as a reset that did nothing would
    // otherwise pass. Word mode is on as well, so the reset has to drop text even while an abort
    // would be ignored.
    Rig r;
    for (const std::string& request :
         {kEsc + "2 30", kEsc + "3 900", kEsc + "d 20", kEsc + "7 15", kEsc + "g 10", kEsc + "6"})
        r.protocol.receive(request, "A");
    r.send(500, "paris");
    // This falls in the first dash of "p", which keeps its old length: 3 x 40 ms plus 9/50 of 40
    // ms, in whole milliseconds 127. The next dash is already 3 x 60 = 180 ms.
    r.send(200 * kMs, kEsc + "0");
    // One microsecond behind the reset, so it shows that the reset drops what was there before it
    // and not what follows.
    r.send(200 * kMs + 1, "e");
    r.h.runUntil(3000 * kMs);
    EXPECT_EQ(r.h.state().SpinButton1.Value(), 140);
    EXPECT_EQ(r.h.state().SpinButton2.Value(), 700);
    EXPECT_EQ(r.h.state().ActiveToneFrequency, 700);
    EXPECT_EQ(r.h.state().PttLeadMs, 0);
    EXPECT_EQ(r.protocol.weight(), 0);
    EXPECT_EQ(r.protocol.volume(), 70);
    EXPECT_FALSE(r.protocol.wordMode());
    // "p" at 30 WPM, weighted (15 is Tezina 59: 9/50 of a unit more), is on the air and
    // finishes at the start-up speed and weight, "aris" is dropped, and the "e" that came
    // right after the reset is keyed.
    EXPECT_EQ(r.lengthsMs(), (std::vector<std::int64_t>{47, 127, 180, 60, 60}));
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0);
}

// A logger's text after a transmission has ended is keyed at once: the blank the sender left
// in the buffer is not sent before it (typed text still gets it).
TEST(ControlText, TextAfterAnEndedTransmissionStartsAtOnce) {
    // By 1000 ms the first "e" is long finished. The second must start one 60 ms unit after it
    // arrives, and the sent-text line must end in the letter, not in a blank.
    Rig r;
    r.send(500, "e");
    r.send(1000 * kMs, "e");
    r.h.runUntil(2000 * kMs);
    const auto spans = r.h.keyDownSpans();
    ASSERT_EQ(spans.size(), 2u);
    // The tick due as it arrives, then the unit of silence before every element.
    EXPECT_EQ(spans[1].first, 1000 * kMs + 60 * kMs);
    EXPECT_EQ(r.h.view.texts[Control::Text2].back(), U'e');
}

// The logger's weight, -50 ... 50, is the station's Tezina, 20 ... 80 (x 0.6, as cwdaemon
// scales it): the mark grows by (Tezina - 50) / 50 of a unit, 60 ms here.
TEST(ControlEscapes, WeightIsTheStationsWeighting) {
    struct Row {
        const char* weight;
        int tezina;
        std::int64_t dotMs;
    };
    // Tezina is 50 plus 0.6 times the weight. For 20 that is 62, and the dot grows by 12/50 of 60
    // ms, 14.4, so 74 ms in all. The extremes give 60 + 36 = 96 and 60 - 36 = 24 ms. One past
    // either end is ignored, not cut to the limit.
    for (const Row& row : {Row{"50", 80, 96}, Row{"-50", 20, 24}, Row{" 0", 50, 60},
                           Row{"20", 62, 74}, Row{"51", 50, 60}, Row{"-51", 50, 60}}) {
        Rig r;
        r.protocol.receive(kEsc + "7" + row.weight, "A");
        EXPECT_EQ(r.h.state().Tastovanje.weight, row.tezina) << row.weight;
        r.send(500, "e");
        r.h.runUntil(1000 * kMs);
        EXPECT_EQ(r.lengthsMs(), (std::vector<std::int64_t>{row.dotMs})) << row.weight;
    }
}

TEST(ControlEscapes, WordModeIgnoresAborts) {
    Rig r;
    r.protocol.receive(kEsc + "6", "A");
    r.send(500, "ee");
    // Outside word mode this would stop the text, but here both dots must come out.
    r.send(50 * kMs, kEsc + "4");
    r.h.runUntil(2000 * kMs);
    EXPECT_EQ(r.heard(60), ". .");
    // The operator's Esc still works.
    r.send(2000 * kMs, "paris");
    // After the blank left in the buffer by the last transmission, in "p".
    r.h.at(2500 * kMs, [&] { r.h.keyer.Form_KeyDown(kKeyEsc); });
    r.h.runUntil(5000 * kMs);
    EXPECT_EQ(r.heard(60), ". . / .--.");
}

TEST(ControlEscapes, ToneZeroMutesAndKeyingGoesOn) {
    Rig r;
    // Zero switches the sound off and leaves the key line alone, so the dot is keyed without a
    // tone start. The later 800 Hz must then be the first tone recorded.
    r.protocol.receive(kEsc + "3 0", "A");
    r.protocol.receive("e", "A");
    r.h.runUntil(1000 * kMs);
    EXPECT_EQ(r.heard(60), ".");
    EXPECT_TRUE(r.h.toneStarts.empty());
    r.protocol.receive(kEsc + "3 800", "A");
    r.protocol.receive("e", "A");
    r.h.runUntil(2000 * kMs);
    EXPECT_EQ(r.h.toneStarts, std::vector<double>{800.0});
}

// Each request runs on a fresh station and every setting is compared, not only the one it names,
// so a request that spills over into another setting fails too.
TEST(ControlEscapes, ValuesCheckedBeforeUse) {
    struct Case {
        std::string request;
        // toneHz is what the tone box shows, which holds 100 to 2000. A value outside it moves the
        // box to its nearest end, and is not refused.
        int toneHz, weight, volume, pttLeadMs;
        const char* why;
    };
    const Case cases[] = {
        {"3 1000", 1000, 0, 70, 0, "tone"},
        {"3 99", 100, 0, 70, 0, "tone below the spin's range: the box its nearest"},
        {"3 2001", 2000, 0, 70, 0, "tone above it"},
        {"3 1000 ", 700, 0, 70, 0, "trailing blank"},
        {"7 -50", 700, -50, 70, 0, "weight"},
        {"7 51", 700, 0, 70, 0, "weight above the range"},
        {"g 0", 700, 0, 0, 0, "volume"},
        {"g 101", 700, 0, 70, 0, "volume above the range"},
        {"d 30", 700, 0, 70, 30, "PTT lead"},
        {"d 80", 700, 0, 70, 50, "PTT lead clipped"},
        {"d -1", 700, 0, 70, 0, "negative PTT lead"},
        {"b1", 700, 0, 70, 0, "accepted and ignored"},
        {"e1", 700, 0, 70, 0, "accepted and ignored"},
        {"9", 700, 0, 70, 0, "accepted and ignored"},
        {"5", 700, 0, 70, 0, "exit refused"},
        {"z12", 700, 0, 70, 0, "unknown code"},
        {"", 700, 0, 70, 0, "escape alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig r;
        r.protocol.receive(kEsc + c.request, "A");
        EXPECT_EQ(r.h.state().SpinButton2.Value(), c.toneHz);
        EXPECT_EQ(r.protocol.weight(), c.weight);
        EXPECT_EQ(r.protocol.volume(), c.volume);
        EXPECT_EQ(r.h.state().PttLeadMs, c.pttLeadMs);
        EXPECT_EQ(r.h.state().SpinButton1.Value(), 140);
        // With nothing waiting, a setting must leave no mark in the buffer, and a refused or
        // unknown request must not be taken for text.
        EXPECT_TRUE(r.h.state().Text1Pri.empty());
    }
}

TEST(ControlEscapes, PttLeadBeforeTheFirstElement) {
    // The PTT lead takes the place of the unit of silence that otherwise goes before an element.
    // At 20 WPM that unit would be 60 ms, so a start 30 ms after the request shows that the two
    // are not added.
    Rig r;
    r.protocol.receive(kEsc + "d 30", "A");
    r.send(500, "e");
    r.h.runUntil(1000 * kMs);
    // PTT as the datagram arrives, and the element 30 ms after it: the lead is the whole gap.
    ASSERT_EQ(r.h.keyDownSpans().size(), 1u);
    EXPECT_EQ(r.h.keyDownSpans()[0].first, 500 + 30000);
}

// The value 2 is PTT alone, with the key open. Zero releases it and any other whole number
// switches it on, negative ones included, while something that is not a number leaves the line as
// it was.
TEST(ControlEscapes, PttByHand) {
    Rig r;
    r.protocol.receive(kEsc + "a1", "A");
    EXPECT_EQ(r.h.lastValue(), 2);
    r.protocol.receive(kEsc + "a0", "A");
    EXPECT_EQ(r.h.lastValue(), 0);
    r.protocol.receive(kEsc + "a2", "A");
    EXPECT_EQ(r.h.lastValue(), 2) << "any value but 0, as cwdaemon";
    r.protocol.receive(kEsc + "a-1", "A");
    EXPECT_EQ(r.h.lastValue(), 2);
    r.protocol.receive(kEsc + "a 0", "A");
    EXPECT_EQ(r.h.lastValue(), 0);
    r.protocol.receive(kEsc + "ax", "A");
    EXPECT_EQ(r.h.lastValue(), 0) << "not a number";
}

TEST(ControlEscapes, TuneKeysDownWithPttUntilTimeOrEsc) {
    // Three carriers in turn: one runs out after its 3 s, one is ended by the operator's Esc and
    // one by an abort request. The last two asked for 10 s, so an early key-up can only come from
    // the stop.
    Rig r;
    r.send(500, kEsc + "c3");
    r.h.runUntil(5000 * kMs);
    ASSERT_EQ(r.h.keyDownSpans().size(), 1u);
    EXPECT_EQ(r.h.keyDownSpans()[0].second - r.h.keyDownSpans()[0].first, 3000 * kMs);
    EXPECT_TRUE(r.h.view.messages.empty()) << "not taken for a stuck key";
    EXPECT_EQ(r.h.lastValue(), 0);

    r.send(5000 * kMs, kEsc + "c10");
    r.h.at(6000 * kMs, [&] { r.h.keyer.Form_KeyDown(kKeyEsc); });
    r.send(8000 * kMs, kEsc + "c10");
    r.send(8500 * kMs, kEsc + "4");
    r.h.runUntil(10000 * kMs);
    const auto spans = r.h.keyDownSpans();
    ASSERT_EQ(spans.size(), 3u);
    // The stop came at 6000 ms, so the carrier has 2 ms to end.
    EXPECT_LE(spans[1].second, 6002 * kMs);
    EXPECT_LE(spans[2].second, 8502 * kMs);
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0);
}

TEST(ControlEscapes, DeviceSelectsTheMatchingPort) {
    Rig r;
    // The position in the list picks the port: the first is at address 888, the second at 632 and
    // the third at 956.
    r.protocol.setPortDevices({"sim", "serial:/dev/ttyUSB0", "parport:/dev/parport0"});
    // A device can be named by its last part, by its path, or by the whole entry as listed. Each
    // form is tried once.
    r.protocol.receive(kEsc + "8ttyUSB0", "A");
    EXPECT_EQ(r.h.state().LPTadresa, 632);
    EXPECT_TRUE(r.h.view.checked[Control::Option2]);
    r.protocol.receive(kEsc + "8/dev/parport0", "A");
    EXPECT_EQ(r.h.state().LPTadresa, 956);
    r.protocol.receive(kEsc + "8serial:/dev/ttyUSB0", "A");
    EXPECT_EQ(r.h.state().LPTadresa, 632) << "the whole device name";
}

TEST(ControlEscapes, SoundSystem) {
    Rig r;
    std::vector<std::string> asked;
    r.protocol.onSoundSystem = [&](const std::string& o) { asked.push_back(o); };
    // Only a single known letter leads to a call: s, p and a ask for the sound card, c for the
    // speaker and n for none. The unknown letter, the doubled one and the empty value must not
    // call back, so five names come from eight requests.
    for (const char* v : {"s", "p", "a", "c", "n", "x", "ss", ""})
        r.protocol.receive(kEsc + "f" + v, "A");
    EXPECT_EQ(asked, (std::vector<std::string>{"soundcard", "soundcard", "soundcard", "pcspeaker",
                                               "off"}));
}

// --- hostile datagrams: each has a defined outcome, and nothing leaves the key closed.

struct HostileCase {
    const char* name;
    // A function and not a ready list, so the large inputs are built only when their case runs.
    std::function<std::vector<std::string>()> datagrams;
    std::function<void(Rig&)> check;  // right after the datagrams arrived
};

// The seed fixes the sequence of mt19937, so a failing input comes back the same on every run.
std::string garbage(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Each case gives its datagrams in one go, checks the buffer before any time passes, then lets the
// station key and aborts it. Whatever came in, the key and PTT must end up open.
TEST(ControlHostile, DefinedBehaviour) {
    // At most 256 bytes of a datagram count, so 300 times "e" leaves 256 characters waiting.
    const HostileCase cases[] = {
        {"LongerThan256", [] { return std::vector<std::string>{std::string(300, 'e')}; },
         [](Rig& r) { EXPECT_EQ(r.h.state().Text1Pri, Text(256, U'e')); }},
        {"NulInTheMiddle", [] { return std::vector<std::string>{std::string("ab\0cd", 5)}; },
         [](Rig& r) { EXPECT_EQ(r.h.state().Text1Pri, U"ab"); }},
        {"OnlyLineEnds",
         [] {
             return std::vector<std::string>{"\r\n", "\n", "\r\r\n"};
         },
         [](Rig& r) { EXPECT_TRUE(r.h.state().Text1Pri.empty()); }},
        {"EscapeAlone",
         [] {
             return std::vector<std::string>{kEsc, kEsc + "\r\n"};
         },
         [](Rig& r) { EXPECT_TRUE(r.h.state().Text1Pri.empty()); }},
        {"UnknownCode",
         [] {
             // The literal is split after \xff so that the "1" is a character of its own and not a
             // further hex digit.
             return std::vector<std::string>{kEsc + "Z", kEsc + "\xff" + "1"};
         },
         [](Rig& r) {
             EXPECT_EQ(r.logs.size(), 2u);
             EXPECT_EQ(r.h.state().SpinButton1.Value(), 140);
         }},
        {"TrailingBlanks",
         [] {
             return std::vector<std::string>{kEsc + "2 30  ", kEsc + "3 600 "};
         },
         [](Rig& r) {
             EXPECT_EQ(r.h.state().SpinButton1.Value(), 140);
             EXPECT_EQ(r.h.state().SpinButton2.Value(), 700);
         }},
        {"PlusRunsPastTheLimit",
         [] {
             // Signs typed in the text take a place each, unlike the settings sent as escapes: 200
             // steps and one letter make 201.
             return std::vector<std::string>{std::string(200, '+'), "e"};
         },
         [](Rig& r) { EXPECT_EQ(r.h.state().Text1Pri.size(), 201u); }},
        {"FourThousandBytesInTwenty",
         [] { return std::vector<std::string>(20, std::string(200, 'e')); },
         [](Rig& r) {
             // 20 x 200 is within the limit for waiting text, so nothing may be dropped here.
             EXPECT_EQ(r.h.state().Text1Pri.size(), 4000u);
             EXPECT_EQ(r.protocol.droppedCharacters(), 0u);
         }},
        {"BinaryGarbage",
         [] {
             std::vector<std::string> v;
             for (unsigned i = 0; i < 50; ++i)
                 v.push_back(garbage(256, i));
             return v;
         },
         [](Rig& r) {
             // Other marks may be queued, but no byte below 32 and no 127.
             for (char32_t c : r.h.state().Text1Pri)
                 EXPECT_FALSE(c < 32 || c == 127) << "no control character is queued";
         }},
        {"FloodOfTenThousand", [] { return std::vector<std::string>(10000, "test "); },
         [](Rig& r) {
             EXPECT_EQ(r.h.state().Text1Pri.size(), kNetworkTextLimit);
             // 10,000 times the five characters of "test " is 50,000. All that does not fit must
             // be counted, so what waits and what was dropped add up to everything sent.
             EXPECT_EQ(r.protocol.droppedCharacters(), 50000u - kNetworkTextLimit);
             EXPECT_EQ(r.logs.size(), 1u) << "the drop said once";
         }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        for (const std::string& d : c.datagrams())
            r.protocol.receive(d, "X");
        c.check(r);
        // Keyed a while, then aborted: the lines end released.
        r.send(1, "");
        // Text may be on the air or still waiting at this point, and the long run afterwards gives
        // any late write the time to show.
        r.send(2000 * kMs, kEsc + "4");
        r.h.runUntil(12000 * kMs);
        EXPECT_TRUE(r.keyOpen());
        // Only the two lowest bits are looked at: where nothing was ever keyed, the port still
        // holds the 192 written at start-up.
        EXPECT_EQ(r.h.lastValue() & 3, 0) << "key and PTT open";
        // A single blank may be left, since the sender leaves one in the buffer when a
        // transmission ends.
        EXPECT_TRUE(r.h.state().Text1Pri.empty() || r.h.state().Text1Pri == U" ");
    }
}

// --- settings in order with the text

struct InOrderCase {
    const char* name;
    std::vector<std::string> requests;  // all within a millisecond, as loggers send them
    // One entry for each mark, so a speed that acts one character early or late shows at its place
    // in the list.
    std::vector<std::int64_t> lengthsMs;
    std::vector<double> tones;
};

class InOrder : public ::testing::TestWithParam<InOrderCase> {};

INSTANTIATE_TEST_SUITE_P(
    ControlSpeed, InOrder,
    ::testing::Values(
        // CQRLOG's "5" of "5nn", one datagram each: 30 WPM before it, 20 after.
        InOrderCase{"CqrlogSpeedAroundACharacter",
                    {kEsc + "2 25", kEsc + "2 30", "5", kEsc + "2 25", kEsc + "2 20", "e"},
                    {40, 40, 40, 40, 40, 60},
                    {700}},
        InOrderCase{"SpeedBetweenQueuedCharacters",
                    {"e", kEsc + "2 30", "e", kEsc + "2 60", "e"},
                    {60, 40, 20},
                    {700}},
        InOrderCase{"ToneBetweenQueuedCharacters",
                    {"e", kEsc + "3 900", "e", kEsc + "3 0", "e", kEsc + "3 3000", "e"},
                    {60, 60, 60, 60},
                    {700, 900, 3000}},
        InOrderCase{"WeightBetweenQueuedCharacters",
                    {"e", kEsc + "7 50", "e", kEsc + "7 -50", "e"},
                    {60, 96, 24},
                    {700}},
        // A run of steps adds up, then is clamped: 60 + 4 - 4, not 60, 60, 58, 56.
        InOrderCase{"StepRunClampedAsAWhole", {kEsc + "2 60", "++--e"}, {20}, {700}},
        // Queued behind a character, the steps of several datagrams are one run.
        InOrderCase{"StepRunAcrossDatagrams",
                    {kEsc + "2 4", "e", "-", "-", "+", "+", "e"},
                    {300, 300},
                    {700}},
        InOrderCase{"StepRunThenAnotherRun", {kEsc + "2 58", "+++e-e"}, {20, 21}, {700}}),
    [](const auto& p) { return std::string(p.param.name); });

// The requests arrive 10 us apart, long before the first character is finished. A setting that
// acted on arrival would change characters sent ahead of it. In "++--" from 60 WPM the net change
// is nothing, so the dot stays at 20 ms, while a limit applied at each sign would end at 56 WPM.
TEST_P(InOrder, EachSettingActsWhereItCameInTheText) {
    const InOrderCase& c = GetParam();
    Rig r;
    std::int64_t t = 500;
    for (const std::string& request : c.requests)
        r.send(t += 10, request);
    r.h.runUntil(20000 * kMs);
    EXPECT_EQ(r.lengthsMs(), c.lengthsMs);
    std::vector<double> tones = r.h.toneStarts;
    // A tone starts with each mark, so equal neighbours are folded to leave only the changes. A
    // muted character has no start at all, which is why four dots can go with three tones.
    tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
    EXPECT_EQ(tones, c.tones);
}

TEST(ControlSpeed, WithNothingQueuedASettingActsAtOnce) {
    Rig r;
    r.send(500, "e");
    r.h.runUntil(2000 * kMs);
    // The transmission has ended: the request is not held for a character to come.
    r.protocol.receive(kEsc + "2 30", "A");
    EXPECT_EQ(r.h.state().UnitDelay, 40);
    EXPECT_EQ(r.h.view.texts[Control::Text1_0], U"160");
    // While text waits, it is not taken yet.
    r.protocol.receive("eee", "A");
    // The three letters wait ahead of it, so the setting is queued behind them and the unit stays
    // at 40 ms. It still acts when it is reached, though no character follows.
    r.protocol.receive(kEsc + "2 20", "A");
    EXPECT_EQ(r.h.state().UnitDelay, 40);
    r.h.runUntil(4000 * kMs);
    EXPECT_EQ(r.h.state().UnitDelay, 60);
}

// Requests in a row while text waits take one place each of their kind, however many come.
TEST(ControlSpeed, RequestsInARowTakeABoundedRoom) {
    // The sender's clock stands still during the loop, so the 5000 requests pile up behind "ee"
    // and cannot be worked off.
    Rig r;
    r.protocol.receive("ee", "A");
    for (int i = 0; i < 1000; ++i) {
        // Four kinds: speed, tone, weight and tune. "2 30" and "2 40" share one place, and the
        // later value wins.
        for (const char* request : {"2 30", "3 800", "7 10", "c10", "2 40"})
            r.protocol.receive(kEsc + request, "A");
    }
    EXPECT_EQ(r.h.state().Text1Pri.size(), 2u + 4u);
    r.protocol.receive("e", "A");
    r.protocol.receive(kEsc + "2 20", "A");
    // Two more places, for the "e" and for the speed behind it. The new speed may not replace the
    // one in front of the "e", as that would change how the letter is keyed.
    EXPECT_EQ(r.h.state().Text1Pri.size(), 2u + 4u + 2u) << "after new text, a place of its own";
    // A tune is the exception: the waiting one is taken out and the new one put last, so the count
    // stays the same and only the 2 s carrier is heard.
    r.protocol.receive(kEsc + "c2", "A");
    EXPECT_EQ(r.h.state().Text1Pri.size(), 2u + 4u + 2u) << "the tune moved to the end";
    r.h.runUntil(10000 * kMs);
    // "ee" at 20 WPM; then 40 WPM, weighted (Tezina 56: 6/50 of 30 ms more), for the third "e";
    // then 2 s of carrier.
    EXPECT_EQ(r.lengthsMs(), (std::vector<std::int64_t>{60, 60, 34, 2000}));
    EXPECT_EQ(r.h.state().UnitDelay, 60);
}

// --- tune

TEST(ControlTune, EscapeC0EndsATuneOnTheAir) {
    Rig r;
    r.send(500, kEsc + "c10");
    // Two seconds into a carrier of ten. It has to end within a millisecond, and not go on to its
    // full length.
    r.send(2000 * kMs, kEsc + "c0");
    r.h.runUntil(12000 * kMs);
    const auto spans = r.h.keyDownSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_LE(spans[0].second, 2001 * kMs);
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0);
    // Nothing on the air: nothing happens.
    r.send(12000 * kMs, kEsc + "c0");
    r.h.runUntil(14000 * kMs);
    EXPECT_EQ(r.h.keyDownSpans().size(), 1u);
    // Ending a tune that is not running is no error, so nothing is logged either.
    EXPECT_TRUE(r.logs.empty());
}

TEST(ControlTune, NoMoreThanTenSecondsFollowAnyMomentsRequests) {
    // Repeated requests do not add up. Five at once give 10 s and not 50, and one that comes at 4
    // s into another lets the carrier end 10 s after itself, at 14 s.
    struct Case {
        const char* why;
        std::vector<std::int64_t> requestsMs;
        std::int64_t lastUpMs;  // the carrier ends by then
    };
    const Case cases[] = {
        {"five in a row", {1, 1, 1, 1, 1}, 10'002},
        {"one during another", {1, 4000}, 14'002},
        {"three a second apart", {1, 1000, 2000}, 12'002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig r;
        for (std::int64_t ms : c.requestsMs)
            r.send(ms * kMs, kEsc + "c10");
        r.h.runUntil(60000 * kMs);
        const auto spans = r.h.keyDownSpans();
        ASSERT_FALSE(spans.empty());
        EXPECT_LE(spans.back().second, c.lastUpMs * kMs);
        // The lower bound matters as much: without it, a station that ignored the later requests
        // would pass.
        EXPECT_GE(spans.back().second, (c.lastUpMs - 3) * kMs) << "the last request is kept";
        EXPECT_EQ(r.h.lastValue(), 0);
    }
}

// --- abort

TEST(ControlReplies, AbortEndsTheElementOnTheAirThenPtt) {
    Rig r(200 - 120);  // 10 WPM: a "0" takes 2.3 s
    // Five dashes of 3 units with 4 gaps make 19 units of 120 ms, 2.28 s, so an abort at 300 ms
    // leaves most of the character unsent.
    r.send(500, "0^");
    // In the first dash, which is 120 ms in and lasts until 480 ms.
    r.send(300 * kMs, kEsc + "4", "B");
    r.h.runUntil(5000 * kMs);
    const auto spans = r.h.keyDownSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].second - spans[0].first, 360 * kMs) << "the dash is whole";
    // The transmitter goes off at that key-up.
    EXPECT_EQ(r.h.recorder.writes.back(), (Write{spans[0].second, 888, 0}));
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].text, "break\r\n");
    EXPECT_EQ(r.replies[0].us, 300 * kMs) << "at the abort";

    // The window's Esc still finishes the character.
    Rig w(200 - 120);
    w.send(500, "0");
    w.h.at(300 * kMs, [&] { w.h.keyer.Form_KeyDown(kKeyEsc); });
    w.h.runUntil(5000 * kMs);
    EXPECT_EQ(w.heard(120), "-----");
}

TEST(ControlReplies, AbortBetweenElementsKeysNoMore) {
    Rig r;
    r.send(500, "paris");
    // In the gap after the first dot of "p".
    r.send(150 * kMs, kEsc + "4");
    r.h.runUntil(3000 * kMs);
    EXPECT_EQ(r.heard(60), ".");
    EXPECT_LE(r.h.recorder.writes.back().us, 241 * kMs);
    EXPECT_EQ(r.h.lastValue(), 0);
}

// --- replies on time, to the client that asked

TEST(ControlReplies, AtTheLastKeyUp) {
    struct Case {
        const char* why;
        std::vector<std::string> requests;
        std::string reply;
    };
    // When both kinds of reply are asked for, the first one out must be the caret's.
    const Case cases[] = {
        {"caret", {"ee^"}, "ee\r\n"},
        {"escape h", {kEsc + "hX", "ee"}, "hX\r\n"},
        {"both", {kEsc + "hX", "ee^"}, "ee\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig r(170);  // 30 WPM: the gap after a character is 120 ms
        std::int64_t t = 500;
        for (const std::string& request : c.requests)
            r.send(t++, request, "A");
        r.h.runUntil(3000 * kMs);
        ASSERT_FALSE(r.replies.empty());
        EXPECT_EQ(r.replies[0].text, c.reply);
        // Exact to the microsecond: the reply does not wait for the 120 ms of silence that still
        // belong to the last character.
        EXPECT_EQ(r.replies[0].us, r.h.keyDownSpans().back().second);
    }
}

// With nothing ahead of the caret there is no text to finish, so there is no reply and no PTT.
// What follows the caret is dropped here as elsewhere, so "^x" keys nothing.
TEST(ControlReplies, EmptyCaretRequestIsNotAnswered) {
    for (const std::string& request :
         {std::string("^"), std::string("^\0", 2), std::string("^x")}) {
        Rig r;
        r.send(500, request);
        r.h.runUntil(2000 * kMs);
        EXPECT_TRUE(r.replies.empty()) << request;
        EXPECT_TRUE(r.h.keyDownSpans().empty()) << request;
        EXPECT_EQ(r.h.lastValue(), 192) << "the transmitter was never switched on";
    }
}

TEST(ControlReplies, EachClientsEscapeHGoesToThatClient) {
    Rig r;
    r.send(500, kEsc + "hFIRST", "A");  // never followed by text of A's, for a while
    // The second request must neither replace nor set off the one from "A". Each client's reply
    // waits for text of its own, and the text from "B" answers only "B".
    r.send(600, kEsc + "hSECOND", "B");
    r.send(700, "e", "B");
    r.h.runUntil(1000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].client, "B");
    EXPECT_EQ(r.replies[0].text, "hSECOND\r\n");
    r.send(1000 * kMs, "e", "A");
    r.h.runUntil(2000 * kMs);
    ASSERT_EQ(r.replies.size(), 2u);
    EXPECT_EQ(r.replies[1].client, "A");
    EXPECT_EQ(r.replies[1].text, "hFIRST\r\n");
}

// --- PTT held

TEST(ControlEscapes, PttHeldAcrossTextsUntilReleased) {
    Rig r;
    r.send(500, kEsc + "a1");
    r.send(600, "e");
    r.send(1000 * kMs, "e");
    // The first dot is over and the second has not been asked for yet. Normally PTT would be off
    // here.
    r.h.runUntil(900 * kMs);
    EXPECT_EQ(r.h.lastValue(), 2) << "the first text has ended; PTT stays";
    r.h.runUntil(1900 * kMs);
    EXPECT_EQ(r.h.keyDownSpans().size(), 2u);
    EXPECT_EQ(r.h.lastValue(), 2);
    for (const Write& w : r.h.recorder.writes) {
        // Skips what was written at time zero, before the request for PTT.
        if (w.us > 0) {
            EXPECT_NE(w.value & 2, 0) << "PTT never dropped, at " << w.us;
        }
    }
    r.send(2000 * kMs, kEsc + "a0");
    r.h.runUntil(2100 * kMs);
    EXPECT_EQ(r.h.lastValue(), 0);
    // Released while text is on the air: off when it ends.
    r.send(2100 * kMs, kEsc + "a5");
    r.send(2100 * kMs + 1, "paris");
    r.send(2300 * kMs, kEsc + "a0");
    r.h.runUntil(2400 * kMs);
    // Only the PTT bit is compared, since the key may be up or down at this moment.
    EXPECT_EQ(r.h.lastValue() & 2, 2);
    r.h.runUntil(8000 * kMs);
    EXPECT_EQ(r.h.lastValue(), 0);
    // An abort lets it go too, as cwdaemon's does.
    r.send(8000 * kMs, kEsc + "a1");
    r.send(8100 * kMs, kEsc + "4");
    r.h.runUntil(8200 * kMs);
    EXPECT_EQ(r.h.lastValue(), 0);
}

// --- the keying device

TEST(ControlEscapes, NullDeviceKeysNothingUntilAnotherDeviceOrReset) {
    // A name that fits no port does the same as "null": keying goes nowhere until a request picks
    // a port again. After a reset that is 888, the port in use at the start.
    struct Case {
        const char* why;
        std::string device;
        std::string back;  // the request that brings keying back
        int address;       // where it keys then
    };
    const Case cases[] = {
        {"null, then a device", "null", kEsc + "8ttyUSB0", 632},
        {"a name no port has, then a device", "ttyS7", kEsc + "8parport0", 956},
        {"null, then reset", "null", kEsc + "0", 888},
        {"unknown, then reset", " /dev/nothing", kEsc + "0", 888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig r;
        r.protocol.setPortDevices({"sim", "serial:/dev/ttyUSB0", "parport:/dev/parport0"});
        r.send(500, kEsc + "8" + c.device);
        // The caret makes the timing visible: the reply can only come if the text is run through,
        // although nothing reaches a port.
        r.send(600, "e^");
        r.h.runUntil(1000 * kMs);
        EXPECT_EQ(r.h.recorder.writes.size(), 1u) << "nothing written after start-up's 192";
        ASSERT_EQ(r.replies.size(), 1u) << "the text is timed as if keyed";
        EXPECT_FALSE(r.h.view.checked[Control::Option1]);
        r.send(1000 * kMs, c.back);
        r.send(1000 * kMs + 1, "e");
        r.h.runUntil(2000 * kMs);
        // Just the second "e" is on the line. The one sent to no device must not be made up for
        // later.
        ASSERT_EQ(r.h.keyDownSpans().size(), 1u);
        EXPECT_EQ(r.h.recorder.writes.back().address, c.address);
        EXPECT_EQ(r.h.lastValue(), 0);
    }
}

TEST(ControlEscapes, NullDeviceMidTextReleasesThePort) {
    Rig r;
    r.send(500, "paris");
    // This falls within the first dot. The port is cleared at once and not at the end of the dot,
    // as after the switch no write would reach it any more.
    r.send(100 * kMs, kEsc + "8null");
    r.h.runUntil(5000 * kMs);
    EXPECT_EQ(r.h.recorder.writes.back(), (Write{100 * kMs, 888, 0}));
    EXPECT_TRUE(r.keyOpen());
}

// --- log lines

TEST(ControlLog, ControlBytesAreEscaped) {
    // Each request carries a value that cannot be used, so each gives one log line, which repeats
    // the value with the bytes outside printable ASCII as \x and two hex digits. The backslash is
    // written as \x5c.
    Rig r;
    r.protocol.receive(kEsc + "2\x1b]0;PWNED\x07\x1b[2J", "A");
    r.protocol.receive(kEsc + "8\x1b[31mred\xc2\x9b", "A");
    r.protocol.receive(kEsc + "3\\x1b", "A");
    ASSERT_EQ(r.logs.size(), 3u);
    EXPECT_NE(r.logs[0].find("\\x1b]0;PWNED\\x07\\x1b[2J"), std::string::npos) << r.logs[0];
    EXPECT_NE(r.logs[1].find("\\x1b[31mred\\xc2\\x9b"), std::string::npos) << r.logs[1];
    // A backslash the logger sent cannot pass for an escape.
    EXPECT_NE(r.logs[2].find("\\x5cx1b"), std::string::npos) << r.logs[2];
    for (const std::string& line : r.logs) {
        for (const char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    }
}

TEST(ControlLog, TheFullSendBufferSaidOncePerEpisode) {
    Rig r;
    const auto flood = [&](int n) {
        for (int i = 0; i < n; ++i)
            r.protocol.receive("test ", "X");
    };
    // Five thousand characters while the clock stands still overfill the buffer and are reported
    // once, not for each datagram that was cut or dropped.
    flood(1000);
    EXPECT_EQ(r.logs.size(), 1u);
    // The sender takes a few characters; each datagram now fits, or part of it.
    for (int round = 0; round < 5; ++round) {
        // Three seconds of keying make some room, and the 15 characters that follow use it again.
        // Part of a datagram fitting must not count as the end of the episode.
        r.h.runUntil((round + 1) * 3000 * kMs);
        flood(3);
    }
    EXPECT_EQ(r.logs.size(), 1u) << "the same episode";
    // Emptied, and full again: a second episode.
    r.protocol.receive(kEsc + "4", "X");
    r.h.runUntil(20000 * kMs);
    flood(1000);
    EXPECT_EQ(r.logs.size(), 2u);
}

// --- every bound of every escape that has one

TEST(ControlEscapes, EveryBound) {
    struct Case {
        // The defaults are the values a station starts with, so a case names only what its request
        // should change, and a refused request names nothing new.
        std::string request;
        int unitMs = 60;
        int toneHz = 700;  // what sounds
        int weight = 0;
        int volume = 70;
        int pttLeadMs = 0;
        std::int64_t carrierMs = 0;
        int ptt = 0;
    };
    // These helpers fill the fields in order, so each repeats the defaults ahead of its own field.
    // A field put in between would shift the values in all of those behind it.
    const auto unit = [](const char* r, int u) { return Case{r, u}; };
    const auto tone = [](const char* r, int hz) { return Case{r, 60, hz}; };
    const auto weight = [](const char* r, int w) { return Case{r, 60, 700, w}; };
    const auto volume = [](const char* r, int v) { return Case{r, 60, 700, 0, v}; };
    const auto lead = [](const char* r, int ms) { return Case{r, 60, 700, 0, 70, ms}; };
    const auto carrier = [](const char* r, std::int64_t ms) {
        return Case{r, 60, 700, 0, 70, 0, ms};
    };
    const auto ptt = [](const char* r, int on) { return Case{r, 60, 700, 0, 70, 0, 0, on}; };
    // One value on each side of each limit. Most values outside are ignored, such as 61 WPM or a
    // tune of 11 s, but a PTT lead of 51 ms is cut to 50.
    const Case cases[] = {
        unit("2 3", 60),        unit("2 4", 300),     unit("2 60", 20),
        unit("2 61", 60),       tone("3 -1", 700),    tone("3 0", kSoundOffHz),
        tone("3 1", 1),         tone("3 4000", 4000), tone("3 4001", 700),
        weight("7 -51", 0),     weight("7 -50", -50), weight("7 50", 50),
        weight("7 51", 0),      volume("g -1", 70),   volume("g 0", 0),
        volume("g 100", 100),   volume("g 101", 70),  lead("d -1", 0),
        lead("d 0", 0),         lead("d 50", 50),     lead("d 51", 50),
        carrier("c -1", 0),     carrier("c 0", 0),    carrier("c 1", 1000),
        carrier("c 10", 10000), carrier("c 11", 0),   carrier("c 15", 0),
        ptt("a -1", 2),         ptt("a 0", 0),        ptt("a 1", 2),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Rig r;
        r.protocol.receive(kEsc + "d 7", "A");  // so that "d 0" is seen to act
        r.protocol.receive(kEsc + "d 0", "A");
        r.protocol.receive(kEsc + c.request, "A");
        EXPECT_EQ(r.h.state().UnitDelay, c.unitMs);
        // The tone in use and not the tone box is compared, as the box cannot go below 100 or
        // above 2000 and would hide that 1 and 4000 Hz are taken.
        EXPECT_EQ(r.h.state().ActiveToneFrequency, c.toneHz);
        EXPECT_EQ(r.protocol.weight(), c.weight);
        EXPECT_EQ(r.protocol.volume(), c.volume);
        EXPECT_EQ(r.h.state().PttLeadMs, c.pttLeadMs);
        // Read before the clock moves, so a tune has not yet switched PTT on and only the requests
        // for PTT itself show here.
        EXPECT_EQ(r.h.lastValue() & 2, c.ptt);
        r.h.runUntil(12000 * kMs);
        std::int64_t carrierUs = 0;
        for (const auto& [down, up] : r.h.keyDownSpans())
            carrierUs += up - down;
        // Twelve seconds cover the longest carrier, 10 s. No text is sent, so any time with the
        // key down comes from a tune, and the other requests must give zero.
        EXPECT_EQ(carrierUs, c.carrierMs * kMs);
    }
}

}  // namespace
}  // namespace vadazu::test

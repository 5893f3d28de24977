// A logger's requests, in virtual time: what is keyed, at which speed, and what goes back.
#include <gtest/gtest.h>

#include <random>

#include "engine/ControlProtocol.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

const std::string kEsc = "\x1b";

struct Reply {
    std::int64_t us;
    std::string client;
    std::string text;
};

struct Rig {
    explicit Rig(int speed = 140) : h(speed) {}
    void send(std::int64_t us, const std::string& request, const std::string& client = "A") {
        h.at(us, [this, request, client] { protocol.receive(request, client); });
    }
    // Everything that was keyed, read from the key line: "." and "-", a blank between characters
    // and " / " between words, for a unit of `unitMs`.
    std::string heard(int unitMs) const {
        const auto spans = h.keyDownSpans();
        std::string out;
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
    std::vector<std::int64_t> lengthsMs() const {
        std::vector<std::int64_t> out;
        for (const auto& [down, up] : h.keyDownSpans())
            out.push_back((up - down) / 1000);
        return out;
    }
    bool keyOpen() const { return (h.lastValue() & 1) == 0 && !h.keyer.keyLineClosed(); }

    Harness h;
    std::vector<Reply> replies;
    std::vector<std::string> logs;
    ControlProtocol protocol{h.keyer,
                             [this](const std::string& c, const std::string& t) {
                                 replies.push_back({h.clock.nowUs(), c, t});
                             },
                             [this](const std::string& line) { logs.push_back(line); }};
};

// --- text and signs

struct HeardCase {
    const char* name;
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

TEST(ControlText, KeyedExactlyAsTyped) {
    Rig net;
    net.send(500, "cq de yu1");
    Rig typed;
    typed.h.at(500, [&] { typed.h.type(U"cq de yu1"); });
    net.h.runUntil(12000 * kMs);
    typed.h.runUntil(12000 * kMs);
    EXPECT_EQ(net.h.recorder.writes, typed.h.recorder.writes);
    EXPECT_EQ(net.h.view.texts[Control::Text2], typed.h.view.texts[Control::Text2]);
}

TEST(ControlText, ShownInTheSendBufferAsSent) {
    Rig r;
    r.protocol.receive("cq+*<", "A");
    EXPECT_EQ(r.h.view.texts[Control::Text3], U"cq+*<");
    r.h.runUntil(4000 * kMs);
    // The sent-text line shows what went on the air: the speed step did not.
    EXPECT_EQ(r.h.view.texts[Control::Text2], U"cq*<");
}

// "~" adds two units of space after the character that follows it.
TEST(ControlText, HalfSpaceAfterTheNextCharacter) {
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
    EXPECT_EQ(s[1].first - s[0].first, p[1].first - p[0].first);
    // Within the sender's 1 ms tick.
    EXPECT_NEAR(static_cast<double>(s[2].first - s[1].first),
                static_cast<double>(p[2].first - p[1].first + 120 * kMs), 1000.0);
}

// --- speed

TEST(ControlSpeed, StepsActWhenReachedAndStay) {
    Rig r;  // unit 60 ms: 20 WPM
    r.send(500, "e+e");
    r.send(600, "e");
    r.send(700, "--e");
    r.h.runUntil(4000 * kMs);
    // 22 WPM: 1200 / 22 = 54.5, so 55 ms; 18 WPM: 67 ms.
    EXPECT_EQ(r.lengthsMs(), (std::vector<std::int64_t>{60, 55, 55, 67}));
    EXPECT_EQ(r.h.state().SpinButton1.Value(), 200 - 67);
    EXPECT_EQ(r.h.view.texts[Control::Text1_0], U"133") << "the speed box follows";
}

TEST(ControlSpeed, SetByEscapeTwo) {
    struct Case {
        const char* value;
        int spin;  // 200 - unit, or the start value 140 when nothing changes
        const char* why;
    };
    const Case cases[] = {
        {"24", 150, "1200 / 24 = 50 ms"},
        {" 6", 1, "tlf's right-aligned speed; below 7 WPM the slowest unit"},
        {"4", 1, "the lowest speed"},
        {"60", 180, "the highest speed"},
        {"+30", 160, "a sign is accepted"},
        {"  25", 152, "48 ms"},
        {"61", 140, "above the range"},
        {"3", 140, "below the range"},
        {"-5", 140, "negative"},
        {"24 ", 140, "trailing blank: not the whole rest"},
        {"2.5", 140, "not whole"},
        {"x", 140, "not a number"},
        {"", 140, "no value"},
        {"99999999999999", 140, "far too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig r;
        r.protocol.receive(kEsc + "2" + c.value, "A");
        EXPECT_EQ(r.h.state().SpinButton1.Value(), c.spin);
        EXPECT_EQ(r.h.state().UnitDelay, 200 - c.spin);
    }
}

TEST(ControlSpeed, StepsStopAtTheLimits) {
    Rig fast;
    fast.protocol.receive(kEsc + "2 58", "A");
    fast.protocol.receive(std::string(40, '+') + "e", "A");
    fast.h.runUntil(3000 * kMs);
    EXPECT_EQ(fast.h.state().UnitDelay, 20) << "60 WPM";
    fast.protocol.receive("-e", "A");
    fast.h.runUntil(4000 * kMs);
    EXPECT_EQ(fast.h.state().UnitDelay, 21) << "58 WPM: the steps counted from 60";

    Rig slow;
    slow.protocol.receive(std::string(40, '-') + "e", "A");
    slow.h.runUntil(3000 * kMs);
    EXPECT_EQ(slow.h.state().UnitDelay, 199) << "4 WPM";
    slow.protocol.receive("+++e", "A");
    slow.h.runUntil(6000 * kMs);
    EXPECT_EQ(slow.h.state().UnitDelay, 120) << "10 WPM: the steps counted from 4";
}

// --- replies

TEST(ControlReplies, CaretAnswersOnceKeyedCompletely) {
    Rig r;
    r.send(500, "ab^cd", "A");
    r.h.runUntil(3000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].client, "A");
    EXPECT_EQ(r.replies[0].text, "ab\r\n");
    EXPECT_GE(r.replies[0].us, r.h.keyDownSpans().back().second);
}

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

TEST(ControlReplies, AbortSendsBreakAndDropsTheRest) {
    Rig r;
    r.send(500, "paris^", "A");
    r.send(100 * kMs, kEsc + "4", "C");
    r.h.runUntil(5000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].client, "A");
    EXPECT_EQ(r.replies[0].text, "break\r\n");
    EXPECT_EQ(r.heard(60), ".--.") << "the character on the air finishes";
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0);
    // Keying works at once after it.
    r.send(5000 * kMs + 500, "e^", "A");
    r.h.runUntil(6000 * kMs);
    EXPECT_EQ(r.heard(60), ".--. / .");
    EXPECT_EQ(r.replies.back().text, "e\r\n");
}

TEST(ControlReplies, OperatorEscLeavesNoStaleReply) {
    Rig r;
    r.send(500, "paris^", "A");
    r.h.at(100 * kMs, [&] { r.h.keyer.Form_KeyDown(kKeyEsc); });
    r.send(2000 * kMs, "e^", "A");
    r.h.runUntil(3000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].text, "e\r\n");
}

TEST(ControlReplies, AnUnknownReplyPointDropsNothing) {
    Rig r;
    r.send(500, "e^", "A");
    // A private-use character typed ahead of it, as an input method could.
    r.h.at(400, [&] { r.h.keyer.Form_KeyPress(0xF0000 + 77); });
    r.h.runUntil(1000 * kMs);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].text, "e\r\n");
}

// --- escapes

TEST(ControlEscapes, TlfStartUpThenTextKeysAtItsSpeed) {
    Rig r;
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
    Rig r;
    for (const std::string& request :
         {kEsc + "2 30", kEsc + "3 900", kEsc + "d 20", kEsc + "7 15", kEsc + "g 10", kEsc + "6"})
        r.protocol.receive(request, "A");
    r.send(500, "paris");
    r.send(200 * kMs, kEsc + "0");
    r.send(200 * kMs + 1, "e");
    r.h.runUntil(3000 * kMs);
    EXPECT_EQ(r.h.state().SpinButton1.Value(), 140);
    EXPECT_EQ(r.h.state().SpinButton2.Value(), 700);
    EXPECT_EQ(r.h.state().ActiveToneFrequency, 700);
    EXPECT_EQ(r.h.state().PttLeadMs, 0);
    EXPECT_EQ(r.protocol.weight(), 0);
    EXPECT_EQ(r.protocol.volume(), 70);
    EXPECT_FALSE(r.protocol.wordMode());
    // "p" at 30 WPM, weighted (15 is Tezina 58: 8/50 of a unit more), is on the air and
    // finishes at the start-up speed and weight, "aris" is dropped, and the "e" that came
    // right after the reset is keyed.
    EXPECT_EQ(r.lengthsMs(), (std::vector<std::int64_t>{46, 126, 180, 60, 60}));
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0);
}

// A logger's text after a transmission has ended is keyed at once: the blank the sender left
// in the buffer is not sent before it (typed text still gets it).
TEST(ControlText, TextAfterAnEndedTransmissionStartsAtOnce) {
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

// The logger's weight, -50 ... 50, is the station's Tezina, 25 ... 75: the mark grows by
// (Tezina - 50) / 50 of a unit, 60 ms here.
TEST(ControlEscapes, WeightIsTheStationsWeighting) {
    struct Row {
        const char* weight;
        int tezina;
        std::int64_t dotMs;
    };
    for (const Row& row : {Row{"50", 75, 90}, Row{"-50", 25, 30}, Row{" 0", 50, 60},
                           Row{"20", 60, 72}, Row{"51", 50, 60}}) {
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

TEST(ControlEscapes, ValuesCheckedBeforeUse) {
    struct Case {
        std::string request;
        int toneHz, weight, volume, pttLeadMs;
        const char* why;
    };
    const Case cases[] = {
        {"3 1000", 1000, 0, 70, 0, "tone"},
        {"3 99", 700, 0, 70, 0, "tone below the spin's range"},
        {"3 2001", 700, 0, 70, 0, "tone above it"},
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
        EXPECT_TRUE(r.h.state().Text1Pri.empty());
    }
}

TEST(ControlEscapes, PttLeadBeforeTheFirstElement) {
    Rig r;
    r.protocol.receive(kEsc + "d 30", "A");
    r.send(500, "e");
    r.h.runUntil(1000 * kMs);
    // PTT at the 1 ms tick, and the element 30 ms after it: the lead is the whole gap.
    ASSERT_EQ(r.h.keyDownSpans().size(), 1u);
    EXPECT_EQ(r.h.keyDownSpans()[0].first, 1000 + 30000);
}

TEST(ControlEscapes, PttByHand) {
    Rig r;
    r.protocol.receive(kEsc + "a1", "A");
    EXPECT_EQ(r.h.lastValue(), 2);
    r.protocol.receive(kEsc + "a0", "A");
    EXPECT_EQ(r.h.lastValue(), 0);
    r.protocol.receive(kEsc + "a2", "A");
    EXPECT_EQ(r.h.lastValue(), 0);
}

TEST(ControlEscapes, TuneKeysDownWithPttUntilTimeOrEsc) {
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
    EXPECT_LE(spans[1].second, 6002 * kMs);
    EXPECT_LE(spans[2].second, 8502 * kMs);
    EXPECT_TRUE(r.keyOpen());
    EXPECT_EQ(r.h.lastValue(), 0);
}

TEST(ControlEscapes, DeviceSelectsTheMatchingPort) {
    Rig r;
    r.protocol.setPortDevices({"sim", "serial:/dev/ttyUSB0", "parport:/dev/parport0"});
    r.protocol.receive(kEsc + "8ttyUSB0", "A");
    EXPECT_EQ(r.h.state().LPTadresa, 632);
    EXPECT_TRUE(r.h.view.checked[Control::Option2]);
    r.protocol.receive(kEsc + "8/dev/parport0", "A");
    EXPECT_EQ(r.h.state().LPTadresa, 956);
    r.protocol.receive(kEsc + "8ttyS7", "A");
    EXPECT_EQ(r.h.state().LPTadresa, 956);
    EXPECT_FALSE(r.logs.empty());
}

TEST(ControlEscapes, SoundSystem) {
    Rig r;
    std::vector<std::string> asked;
    r.protocol.onSoundSystem = [&](const std::string& o) { asked.push_back(o); };
    for (const char* v : {"s", "p", "a", "c", "n", "x", "ss", ""})
        r.protocol.receive(kEsc + "f" + v, "A");
    EXPECT_EQ(asked, (std::vector<std::string>{"soundcard", "soundcard", "soundcard", "pcspeaker",
                                               "off"}));
}

// --- hostile datagrams: each has a defined outcome, and nothing leaves the key closed.

struct HostileCase {
    const char* name;
    std::function<std::vector<std::string>()> datagrams;
    std::function<void(Rig&)> check;  // right after the datagrams arrived
};

std::string garbage(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

TEST(ControlHostile, DefinedBehaviour) {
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
             return std::vector<std::string>{std::string(200, '+'), "e"};
         },
         [](Rig& r) { EXPECT_EQ(r.h.state().Text1Pri.size(), 201u); }},
        {"FourThousandBytesInTwenty",
         [] { return std::vector<std::string>(20, std::string(200, 'e')); },
         [](Rig& r) {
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
             for (char32_t c : r.h.state().Text1Pri)
                 EXPECT_FALSE(c < 32 || c == 127) << "no control character is queued";
         }},
        {"FloodOfTenThousand", [] { return std::vector<std::string>(10000, "test "); },
         [](Rig& r) {
             EXPECT_EQ(r.h.state().Text1Pri.size(), kNetworkTextLimit);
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
        r.send(2000 * kMs, kEsc + "4");
        r.h.runUntil(12000 * kMs);
        EXPECT_TRUE(r.keyOpen());
        EXPECT_EQ(r.h.lastValue() & 3, 0) << "key and PTT open";
        EXPECT_TRUE(r.h.state().Text1Pri.empty() || r.h.state().Text1Pri == U" ");
    }
}

}  // namespace
}  // namespace vadazu::test

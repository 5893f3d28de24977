// What goes on the air between texts: messages kept a word space apart, no dead air after an
// ended transmission, and the PTT lead before the first element of every kind of keying.
#include <gtest/gtest.h>

#include "engine/ControlProtocol.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

constexpr std::int64_t U = 60 * kMs;  // speed 140

LoadedSettings contestStation() {
    LoadedSettings s = settingsAt(140);
    s.callsign = U"YU1ABC";
    s.serialNumber = 8;
    s.messages[0] = U"CQ TEST{REPEAT 2}";
    s.messages[1] = U"{WPM+5}5NN {CUTNR+}";
    s.messages[2] = U"TU {MYCALL}";
    s.messages[5] = U"73 <SK>";
    return s;
}

// The sent-text line holds everything that went on the air, the blanks keyed included.
Text sentLine(Harness& h) {
    return h.view.texts[Control::Text2];
}

// The contest of README: each message and the typing after it is a word apart from what was
// before, though pressed while the one before is still on the air.
TEST(OnAir, MessagesAndTypingAfterThemAreKeptAWordApart) {
    struct Row {
        const char* why;
        std::vector<std::pair<std::int64_t, std::function<void(Harness&)>>> script;
        Text sent;
    };
    const auto key = [](int f) { return [f](Harness& h) { h.keyer.Form_KeyDown(kKeyF1 + f); }; };
    const auto typed = [](char32_t c) { return [c](Harness& h) { h.keyer.Form_KeyPress(c); }; };
    const Row rows[] = {
        {"F2 then F3 0.3 s later", {{0, key(1)}, {300 * kMs, key(2)}}, U"5NN TT8 TU YU1ABC"},
        {"F3 then F6", {{0, key(2)}, {300 * kMs, key(5)}}, U"TU YU1ABC 73 <SK>"},
        // Pressed while the last character of F3 is on the air (its "C" from 5.8 s on).
        {"F6 during the last character", {{0, key(2)}, {6000 * kMs, key(5)}}, U"TU YU1ABC 73 <SK>"},
        // During the last "T" of TEST (from 3.67 s on), and while TEST waits to go.
        {"typing during the last letter of a repeating CQ",
         {{0, key(0)}, {3700 * kMs, typed(U'e')}, {3710 * kMs, typed(U'e')}},
         U"CQ TEST ee"},
        {"typing during a repeating CQ", {{0, key(0)}, {2000 * kMs, typed(U'e')}}, U"CQ TEST e"},
        {"typed text ending in a blank",
         {{0, typed(U'k')}, {1, typed(U' ')}, {2, key(2)}},
         U"k TU YU1ABC"},
        {"a message starting with a blank", {{0, typed(U'k')}, {1, key(3)}}, U"k TU"},
        {"a paste after typing",
         {{0, typed(U'k')}, {1, [](Harness& h) { h.keyer.PastePrepared(U"TU"); }}},
         U"k TU"},
        {"typed among typed", {{0, typed(U'k')}, {500 * kMs, typed(U'k')}}, U"kk"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Harness h(contestStation());
        h.store.settings.messages[3] = U" TU";
        h.reload();
        for (const auto& [at, fn] : r.script)
            h.at(at + kMs / 2, [&h, f = fn] { f(h); });
        h.runUntil(20'000 * kMs);
        h.keyer.stopRepeat();
        EXPECT_EQ(sentLine(h), r.sent);
        EXPECT_FALSE(h.keyer.keyLineClosed());
    }
}

// The word space is a word gap on the air: F2's last element to F3's first is 11 U and the two
// ticks, the gap of a typed blank.
TEST(OnAir, TheSpaceBetweenMessagesIsAWordGap) {
    Harness h(contestStation());
    h.store.settings.messages[1] = U"E";
    h.store.settings.messages[2] = U"E";
    h.reload();
    h.keyer.Form_KeyDown(kKeyF1 + 1);
    h.keyer.Form_KeyDown(kKeyF1 + 2);
    h.runUntil(3000 * kMs);
    const auto spans = h.keyDownSpans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].first - spans[0].second, 11 * U + 2 * kMs);
}

// A logger times its own spaces: its text is keyed as it comes.
TEST(OnAir, LoggerTextGetsNoSpaceOfItsOwn) {
    Harness h;
    ControlProtocol p(h.keyer, {});
    p.receive("CQ", "A");
    p.receive("TEST", "A");
    h.runUntil(10'000 * kMs);
    EXPECT_EQ(sentLine(h), U"CQTEST");
}

// --- the PTT lead: PTTnapred, and a logger's ESC d

KeyingSettings withLead(PaddleMode mode, int leadMs) {
    KeyingSettings k;
    k.mode = mode;
    k.leadMs = leadMs;
    return k;
}

// From PTT on (the first write with bit 1 after the lines were open) to the first key-down.
std::int64_t leadOf(const Harness& h) {
    const auto w = h.keying();
    std::int64_t on = -1;
    for (const Write& x : w) {
        if (on < 0 && (x.value & 2))
            on = x.us;
        if (x.value & 1)
            return on < 0 ? -1 : x.us - on;
    }
    return -1;
}

struct LeadCase {
    const char* name;
    PaddleMode mode;
    int leadMs;  // kLeadAsBefore: the key empty
    std::function<void(Harness&)> start;
    std::int64_t expectedUs;
};

void typeE(Harness& h) {
    h.keyer.Form_KeyPress(U'e');
}
void pressF1(Harness& h) {
    h.keyer.MessageButton_Click(0);
}
void tune(Harness& h) {
    h.keyer.Form_KeyDown(kKeyF12);
    h.clock.at(h.clock.nowUs() + 1000 * kMs,
               [&h] { h.inbox.post([&h] { h.keyer.Form_KeyDown(kKeyF12); }); });
}
void tapDot(Harness& h) {
    h.paddle->setDot(true);
    h.clock.at(h.clock.nowUs() + 5 * kMs, [&h] { h.paddle->setDot(false); });
}
void holdDot(Harness& h) {
    h.paddle->setDot(true);
    h.clock.at(h.clock.nowUs() + 150 * kMs, [&h] { h.paddle->setDot(false); });
}

class LeadTable : public ::testing::TestWithParam<LeadCase> {};

INSTANTIATE_TEST_SUITE_P(
    OnAir, LeadTable,
    ::testing::Values(LeadCase{"TypedAsBefore", PaddleMode::Single, kLeadAsBefore, typeE, U},
                      LeadCase{"Typed", PaddleMode::Single, 40, typeE, 40 * kMs},
                      LeadCase{"TypedNoLead", PaddleMode::Single, 0, typeE, 0},
                      LeadCase{"Message", PaddleMode::Single, 40, pressF1, 40 * kMs},
                      LeadCase{"TuneAsBefore", PaddleMode::Single, kLeadAsBefore, tune, 0},
                      LeadCase{"Tune", PaddleMode::Single, 40, tune, 40 * kMs},
                      LeadCase{"SingleAsBefore", PaddleMode::Single, kLeadAsBefore, tapDot, 0},
                      LeadCase{"Single", PaddleMode::Single, 40, tapDot, 40 * kMs},
                      // The first element waits for the lead, though the contact opened during it.
                      LeadCase{"IambicA", PaddleMode::IambicA, 40, tapDot, 40 * kMs},
                      LeadCase{"IambicB", PaddleMode::IambicB, 40, tapDot, 40 * kMs},
                      LeadCase{"IambicAsBefore", PaddleMode::IambicB, kLeadAsBefore, tapDot, 0},
                      LeadCase{"Ultimatic", PaddleMode::Ultimatic, 40, tapDot, 40 * kMs},
                      LeadCase{"Straight", PaddleMode::Straight, 40, holdDot, 40 * kMs},
                      LeadCase{"LongestLead", PaddleMode::IambicA, 500, tapDot, 500 * kMs}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(LeadTable, FirstKeyDownComesTheLeadAfterPttOn) {
    const LeadCase& c = GetParam();
    Harness h;
    h.store.settings.messages[0] = U"E";
    h.store.settings.keying = withLead(c.mode, c.leadMs);
    h.reload();
    h.clock.at(10 * kMs, [&] { c.start(h); });
    h.runUntil(3000 * kMs);
    EXPECT_EQ(leadOf(h), c.expectedUs);
    EXPECT_EQ(h.lastValue(), 0);
    EXPECT_FALSE(h.keyer.keyLineClosed());
}

// The element after the lead is whole, and one more while PTT hangs comes at once: no second
// lead. A straight key's marks keep the length the operator gave them.
TEST(OnAir, WhilePttHangsNoNewLead) {
    struct Row {
        PaddleMode mode;
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    };
    // Dot taps at 10 ms and at 300 ms (PTT hangs 7 U = 420 ms after each key-up).
    const Row rows[] = {
        {PaddleMode::Single, {{50 * kMs, 110 * kMs}, {300 * kMs, 360 * kMs}}},
        {PaddleMode::IambicA, {{50 * kMs, 110 * kMs}, {300 * kMs, 360 * kMs}}},
        {PaddleMode::Ultimatic, {{50 * kMs, 110 * kMs}, {300 * kMs, 360 * kMs}}},
        {PaddleMode::Straight, {{50 * kMs, 55 * kMs}, {340 * kMs, 345 * kMs}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(paddleModeName(r.mode)));
        Harness h;
        h.keyer.setKeying(withLead(r.mode, 40));
        for (const std::int64_t at : {10 * kMs, 300 * kMs}) {
            h.clock.at(at, [&h] { h.paddle->setDot(true); });
            h.clock.at(at + 5 * kMs, [&h] { h.paddle->setDot(false); });
        }
        h.runUntil(3000 * kMs);
        EXPECT_EQ(h.keyDownSpans(), r.spans);
        // PTT on once, at the first closing.
        int pttOns = 0;
        int last = 0;
        for (const Write& w : h.keying()) {
            pttOns += (w.value & 2) && !(last & 2);
            last = w.value;
        }
        EXPECT_EQ(pttOns, 1);
        EXPECT_EQ(h.keying().front(), (Write{10 * kMs, 888, 2}));
        EXPECT_EQ(h.lastValue(), 0);
    }
}

// ESC d N > 0 is the whole lead of the logger's text; ESC d 0 leaves the station's.
TEST(OnAir, LoggerLeadIsTheWholeGapAndZeroLeavesTheStations) {
    struct Row {
        const char* why;
        const char* request;
        int stationLeadMs;
        std::int64_t leadUs;
    };
    const Row rows[] = {
        {"ESC d 30", "d30", kLeadAsBefore, 30 * kMs},
        {"ESC d 30 over the station's", "d30", 45, 30 * kMs},
        {"ESC d 0: the station's", "d0", 45, 45 * kMs},
        {"ESC d 0, none set: one unit", "d0", kLeadAsBefore, U},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Harness h;
        h.keyer.setKeying(withLead(PaddleMode::Single, r.stationLeadMs));
        ControlProtocol p(h.keyer, {});
        p.receive(std::string("\x1b") + r.request, "A");
        h.at(10 * kMs, [&] { p.receive("e", "A"); });
        h.runUntil(2000 * kMs);
        EXPECT_EQ(leadOf(h), r.leadUs);
    }
}

}  // namespace
}  // namespace vadazu::test

// The program under Xvfb, from outside: start-up, the TX button, the port selection, typing,
// and every way out while the transmitter is on or the key is down.
#include <signal.h>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// Looks at the newest line only, so earlier lines can hold anything. An empty record gives false
// rather than touching back(), which lets this serve as a wait condition before the first line has
// arrived.
bool lastIs(const std::vector<RecordLine>& lines, int address, int value) {
    return !lines.empty() && lines.back().address == address && lines.back().value == value;
}

TEST_F(ProgramTest, RecordStartsWith192AndTxSwitchesThePttOfTheSelectedPort) {
    start({writeSettings(devices()), {}});
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_EQ(record_.lines()[0].address, kLpt1);
    EXPECT_EQ(record_.lines()[0].value, 192);

    click("Command1");
    // Each click is followed by a wait for its own line before the next one goes out. Command1
    // toggles, so two clicks in a row could leave only the second state as the newest line.
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 2)) << record_.dump();
    click("Command1");
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();

    // The selection itself writes nothing: the next line is the TX click's, on LPT2.
    click("Option2");
    click("Command1");
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_TRUE(lastIs(record_.lines(), kLpt2, 2)) << record_.dump();
    // The four are 192, then 2 and 0 on LPT1, then 2 on LPT2. A line written by the Option2 click
    // would make it five.
    EXPECT_EQ(record_.lines().size(), 4u) << record_.dump();

    client_->sendDelete(window_);
    expectCleanExit();
    // Picks up what was appended up to the exit; the lines read before the close still end with
    // the 2 from the TX click.
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt2, 0)) << record_.dump();
}

enum class WayOut { Close, Sigint, Sigterm, Sighup };

std::string name(WayOut w) {
    switch (w) {
        case WayOut::Close:
            return "Close";
        case WayOut::Sigint:
            return "Sigint";
        case WayOut::Sigterm:
            return "Sigterm";
        case WayOut::Sighup:
            return "Sighup";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& p) {
    // Needs an option of at least six characters, since substr throws beyond the end. Sigterm with
    // "Option2" becomes "SigtermLpt2". Two cases of one suite with the same way and option would
    // get the same name, and test names must be unique.
    return name(p.param.way) + "Lpt" + std::string(p.param.option.substr(6));
}

class WayOutTest : public ProgramTest {
  protected:
    // Only sends the request and does not wait for its effect, so callers follow it with
    // expectCleanExit(). Close travels through the X server; the signals go straight to the
    // process.
    void takeWayOut(WayOut way) {
        switch (way) {
            case WayOut::Close:
                client_->sendDelete(window_);
                break;
            case WayOut::Sigint:
                program_->signal(SIGINT);
                break;
            case WayOut::Sigterm:
                program_->signal(SIGTERM);
                break;
            case WayOut::Sighup:
                program_->signal(SIGHUP);
                break;
        }
    }
};

// The address is not derived from the option: each row must pair the two correctly.
struct TxOnCase {
    WayOut way;
    std::string_view option;  // the port selected before TX
    int address;
};

class ExitWithTxOnTest : public WayOutTest, public ::testing::WithParamInterface<TxOnCase> {};

TEST_P(ExitWithTxOnTest, EndsTheRecordWithZeroToTheSelectedPort) {
    const TxOnCase& c = GetParam();
    start({writeSettings(devices()), {}});
    // Without any selection TX already acts on LPT1, so Option1 needs no click.
    if (c.option != "Option1")
        click(c.option);
    click("Command1");
    // The 2 must be seen before leaving, or a final 0 would not show that the exit switched TX
    // off. Waiting for the value instead of a line count also passes over the 192 written at
    // start.
    ASSERT_TRUE(record_.waitUntil([&](const auto& l) { return lastIs(l, c.address, 2); },
                                  milliseconds(2000)))
        << record_.dump();
    takeWayOut(c.way);
    expectCleanExit();
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), c.address, 0)) << record_.dump();
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitWithTxOnTest,
                         ::testing::Values(TxOnCase{WayOut::Close, "Option1", kLpt1},
                                           TxOnCase{WayOut::Sigterm, "Option1", kLpt1},
                                           TxOnCase{WayOut::Sigterm, "Option2", kLpt2},
                                           TxOnCase{WayOut::Close, "Option3", kLpt3}),
                         caseName<TxOnCase>);

// A tick of the 1 ms timers plus the scheduling a test machine adds.
constexpr double kToleranceMs = 1.5;

TEST_F(ProgramTest, TypedEKeysOneDotAtTheSendersTimes) {
    constexpr double kUnitMs = 50;  // speed 150
    start({writeSettings("[Paramet]\nBrzina=150\n" + devices()), {}});
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    keys({"e"});
    ASSERT_TRUE(record_.waitForMore(6, milliseconds(2000))) << record_.dump();

    // Drops the 192 from start-up, so that index 0 is the first line caused by the typed letter.
    const std::vector<RecordLine> l(record_.lines().begin() + 1, record_.lines().end());
    std::vector<int> values;
    for (const RecordLine& r : l) {
        EXPECT_EQ(r.address, kLpt1);
        values.push_back(r.value);
    }
    // Bit 0 is the key and bit 1 the PTT, so 3 is the key down with TX on. This stops the test on
    // a mismatch because the checks below index l[0] to l[5].
    ASSERT_EQ(values, (std::vector<int>{2, 2, 3, 2, 0, 0})) << record_.dump();
    // TX on at t; key down at t + U, up at t + 2U; TX off after the character gap, 5U + tick.
    const long long t = l[0].us;
    EXPECT_NEAR(ms(l[1].us - t), 0, kToleranceMs);
    EXPECT_NEAR(ms(l[2].us - t), kUnitMs, kToleranceMs);
    EXPECT_NEAR(ms(l[3].us - l[2].us), kUnitMs, kToleranceMs) << "key-down span";
    // With a 50 ms unit this expects 251 ms, give or take 1.5 ms. All times count from the first
    // line, so the delay of the key press itself does not matter.
    EXPECT_NEAR(ms(l[4].us - t), 5 * kUnitMs + 1, kToleranceMs);
    EXPECT_NEAR(ms(l[5].us - l[4].us), 0, kToleranceMs);

    client_->sendDelete(window_);
    expectCleanExit();
}

struct MidElementCase {
    WayOut way;
    std::string_view option;
    int address;
};

class ReleaseMidElementTest : public WayOutTest,
                              public ::testing::WithParamInterface<MidElementCase> {};

// Speed 1: a dash is 597 ms, so every way out lands inside one.
TEST_P(ReleaseMidElementTest, OpensTheLinesWithin5Ms) {
    const MidElementCase& c = GetParam();
    // For the other ports the selection has to come before the letters, so these are typed after
    // the click instead of being passed at launch.
    const bool typed = c.option != "Option1";
    LaunchOptions options{writeSettings("[Paramet]\nBrzina=1\n" + devices()), {}};
    if (!typed)
        options.send = "ttt";
    start(options);
    if (typed) {
        click(c.option);
        keys({"t", "t", "t"});
    }
    // The start-up 192 has bit 0 clear and cannot satisfy this.
    ASSERT_TRUE(record_.waitUntil(
        [&](const auto& l) { return !l.empty() && l.back().address == c.address && (l.back().value & 1); },
        milliseconds(3000)))
        << record_.dump();
    const std::size_t keyDownIndex = record_.lines().size() - 1;
    // A copy, because later polls append to the vector and may move its elements.
    const RecordLine keyDown = record_.lines().back();
    // Taken before the request is sent, so the time to deliver it counts against the 5 ms.
    const Clock::time_point action = Clock::now();
    takeWayOut(c.way);
    expectCleanExit();
    record_.poll();

    const std::vector<RecordLine>& l = record_.lines();
    // Without a later line the loop below would check nothing and back() would still be the
    // key-down.
    ASSERT_GT(l.size(), keyDownIndex + 1) << "nothing written after the key went down";
    for (std::size_t i = keyDownIndex + 1; i < l.size(); ++i) {
        EXPECT_EQ(l[i].address, c.address) << record_.dump();
        // Only the key bit is tested here: a 2, with the PTT still on, may come before the final
        // 0.
        EXPECT_EQ(l[i].value & 1, 0) << "the key closed again:\n" << record_.dump();
    }
    EXPECT_EQ(l.back().value, 0) << record_.dump();
    // The program's own times: from key down to both lines open, at most what the test waited
    // between seeing the key down and acting, plus 5 ms.
    const double releasedAfterMs = ms(l.back().us - keyDown.us);
    // The program's stamps and the test's clock are never subtracted from each other; only spans
    // are compared. If the test acted 2 ms after seeing the key down, 7 ms are allowed. The delay
    // between the key-down and its being seen also comes out of the 5 ms.
    const double allowedMs = msBetween(keyDown.seen, action) + 5;
    EXPECT_LE(releasedAfterMs, allowedMs) << record_.dump();
    RecordProperty("released_after_ms", std::to_string(releasedAfterMs));
    RecordProperty("allowed_ms", std::to_string(allowedMs));
}

// The Option1 rows take their text from --send; the Option2 and Option3 rows select the port and
// type it.
INSTANTIATE_TEST_SUITE_P(Ways, ReleaseMidElementTest,
                         ::testing::Values(MidElementCase{WayOut::Close, "Option1", kLpt1},
                                           MidElementCase{WayOut::Sigint, "Option1", kLpt1},
                                           MidElementCase{WayOut::Sigterm, "Option1", kLpt1},
                                           MidElementCase{WayOut::Sighup, "Option1", kLpt1},
                                           MidElementCase{WayOut::Close, "Option2", kLpt2},
                                           MidElementCase{WayOut::Sighup, "Option3", kLpt3}),
                         caseName<MidElementCase>);

}  // namespace
}  // namespace vadazu::program_test

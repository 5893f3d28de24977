// The program under Xvfb, from outside: start-up, the TX button, the port selection, and the
// ways out while the transmitter is on.
#include <signal.h>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

TEST_F(ProgramTest, RecordStartsWith192AndTxSwitchesThePttOfTheSelectedPort) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_EQ(record_.lines()[0].address, kLpt1);
    EXPECT_EQ(record_.lines()[0].value, 192);

    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 2)) << record_.dump();
    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();

    // The selection itself writes nothing: the next line is the TX click's, on LPT2.
    ASSERT_NO_FATAL_FAILURE(click("Option2"));
    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    EXPECT_TRUE(lastIs(record_.lines(), kLpt2, 2)) << record_.dump();
    EXPECT_EQ(record_.lines().size(), 4u) << record_.dump();

    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt2, 0)) << record_.dump();
}

// A port left with its PTT on is released as the selection moves, and TX then shows off.
TEST_F(ProgramTest, SelectingAnotherPortReleasesThePttOfTheOneLeft) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(
        record_.waitUntil([](const auto& l) { return lastIs(l, kLpt1, 2); }, milliseconds(2000)))
        << record_.dump();
    ASSERT_NO_FATAL_FAILURE(click("Option2"));
    ASSERT_TRUE(
        record_.waitUntil([](const auto& l) { return lastIs(l, kLpt1, 0); }, milliseconds(2000)))
        << record_.dump();
    // TX shows off, so the next click switches the new port's transmitter on.
    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(
        record_.waitUntil([](const auto& l) { return lastIs(l, kLpt2, 2); }, milliseconds(2000)))
        << record_.dump();
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

class ExitWithTxOnTest : public ProgramTest, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(ExitWithTxOnTest, EndsTheRecordWithZeroToTheSelectedPort) {
    const WayOutCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    if (c.option != "Option1") {
        ASSERT_NO_FATAL_FAILURE(click(c.option));
    }
    ASSERT_NO_FATAL_FAILURE(click("Command1"));
    ASSERT_TRUE(record_.waitUntil([&](const auto& l) { return lastIs(l, c.address, 2); },
                                  milliseconds(2000)))
        << record_.dump();
    takeWayOut(c.way);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), c.address, 0)) << record_.dump();
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitWithTxOnTest,
                         ::testing::Values(WayOutCase{WayOut::Close, "Option1", kLpt1},
                                           WayOutCase{WayOut::Sigterm, "Option1", kLpt1},
                                           WayOutCase{WayOut::Sigterm, "Option2", kLpt2},
                                           WayOutCase{WayOut::Close, "Option3", kLpt3}),
                         caseName);

}  // namespace
}  // namespace vadazu::program_test

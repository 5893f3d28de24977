/*
 * Drives the parallel port device against FakeSyscalls, whose log keeps the calls in order, so the
 * tests can pin down the sequence of claiming, zeroing, releasing and closing. The fixture shares
 * one fake system, one emergency registry and one unopened device; a test first sets up the fake's
 * registers or errors, then opens the device and compares results, log and open descriptors. Two
 * parameterised suites cover status values and failed opens, and the last test reaches the same
 * registers through the port bus.
 */
#include <gtest/gtest.h>

#include "engine/PortBus.h"
#include "platform/ParportDevice.h"
#include "tests/platform/FakeSyscalls.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::test {
namespace {

using Log = std::vector<std::string>;
const std::string kPort = "/dev/parport0";
// Listing of the drivers on the port: the tests fill it with "none" to let the port be shared and
// with a driver's name to have the open refused.
const std::string kActive = "/proc/sys/dev/parport/parport0/devices/active";

// The device is given the fake system and the registry, so both are declared before it and outlive
// it. Adding the node in the constructor body is early enough, because the device makes no call
// until open().
struct ParportFixture : ::testing::Test {
    ParportFixture() { sys.addNode(kPort, FakeSyscalls::Kind::Parport, "lp"); }
    FakeSyscalls sys;
    EmergencyRelease emergency;
    ParportDevice device{kPort, sys, &emergency};
};

TEST_F(ParportFixture, OpenClaimsExclusivelyAndReleasesTheLines) {
    // Starting from all ones proves that the zero seen below was written by open() and was not
    // there already.
    sys.data = 0xFF;  // whatever the port held before
    ASSERT_TRUE(device.open().ok);
    // The order matters: exclusive use has to be requested before the claim, and the data register
    // can be written only once the port is claimed.
    EXPECT_EQ(sys.log, (Log{"open /dev/parport0", "PPEXCL", "PPCLAIM", "PPWDATA 0"}));
    EXPECT_TRUE(device.exclusive());
    EXPECT_EQ(sys.data, 0);
    EXPECT_EQ(emergency.registered(), 1);
    EXPECT_EQ(device.name(), "parport:/dev/parport0");
}

TEST_F(ParportFixture, SharesThePortWithAPrinterDriverThatHoldsNothing) {
    // The refusal shows up at PPCLAIM, not at PPEXCL. The listing is read before the second claim,
    // and the "close" right after it belongs to the listing, which leaves just the second port
    // descriptor open.
    sys.refuseExclusive = true;
    sys.files[kActive] = "none\n";
    ASSERT_TRUE(device.open().ok);
    // PPEXCL cannot be undone on a descriptor: a new one claims without it.
    EXPECT_EQ(sys.log,
              (Log{"open /dev/parport0", "PPEXCL", "PPCLAIM", "close", "open /dev/parport0",
                   "open " + kActive, "close", "PPCLAIM", "PPWDATA 0"}));
    EXPECT_FALSE(device.exclusive());
    EXPECT_EQ(sys.openCount(), 1);
}

TEST_F(ParportFixture, WritesGoToTheDataRegisterAndReadBack) {
    ASSERT_TRUE(device.open().ok);
    for (const int v : {192, 2, 3, 2, 0}) {
        const auto value = static_cast<std::uint8_t>(v);
        // Emptied on each pass so the comparison below proves one write makes exactly one call; it
        // runs before readData can add to the log.
        sys.clearLog();
        ASSERT_TRUE(device.writeData(value).ok);
        EXPECT_EQ(sys.log, (Log{"PPWDATA " + std::to_string(value)}));
        // 0xAA is none of the values written, so a read that left it untouched would fail the
        // comparison.
        std::uint8_t back = 0xAA;
        ASSERT_TRUE(device.readData(back).ok);
        EXPECT_EQ(back, value);
    }
}

TEST_F(ParportFixture, CloseOpensTheLinesReleasesAndClosesOnce) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(3).ok);
    sys.clearLog();
    device.close();
    // Zero is written while the port is still claimed; after PPRELEASE the lines could no longer
    // be opened.
    EXPECT_EQ(sys.log, (Log{"PPWDATA 0", "PPRELEASE", "close"}));
    EXPECT_EQ(sys.data, 0);
    EXPECT_EQ(emergency.registered(), 0);
    // A second close must make no system call, so the log stays at three entries.
    device.close();
    EXPECT_EQ(sys.log.size(), 3u);
    EXPECT_FALSE(device.writeData(2).ok);
}

// The status register: pin bits as read, the three bits without a pin as 0.
struct StatusCase {
    unsigned char raw;
    std::uint8_t engine;
    const char* why;
};

// WithParamInterface adds the parameter alone, since the fixture already brings in the Test base
// class.
class ParportStatus : public ParportFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ParportStatus, ReadsTheRegisterAsTheEngineCompares) {
    sys.status = GetParam().raw;
    ASSERT_TRUE(device.open().ok);
    std::uint8_t value = 0;
    ASSERT_TRUE(device.readStatus(value).ok);
    EXPECT_EQ(value, GetParam().engine) << GetParam().why;
}

// The low three bits are cleared: 0x7F and 0x7C both become 0x78. Grounding pin 13 clears 0x10,
// giving 0x68, pin 12 clears 0x20, giving 0x58, and both together give 0x48. The top bit is kept,
// so 0xF8 does not pass for idle.
INSTANTIATE_TEST_SUITE_P(
    Pins, ParportStatus,
    ::testing::Values(StatusCase{0x78, kStatusIdle, "open inputs float high: idle"},
                      StatusCase{0x7F, kStatusIdle, "reserved bits read 1 on some chips"},
                      StatusCase{0x7C, kStatusIdle, "interrupt flag in bit 2"},
                      StatusCase{0x68, kStatusDash, "pin 13 (SELECT) grounded"},
                      StatusCase{0x58, kStatusDot, "pin 12 (PE) grounded"},
                      StatusCase{0x48, kStatusBoth, "both contacts"},
                      StatusCase{0xF8, 0xF8, "BUSY pin low: no paddle value"},
                      StatusCase{0xD8, 0xD8, "the emulator's fixed lines"}));

// Every failure on the way in leaves the port released and the file closed.
struct OpenFailure {
    const char* name;
    // Call name to the errno it fails with; an open of the port itself is failed through openError
    // instead, where 0 means it succeeds.
    std::map<std::string, int> failing;
    int openError;
    bool refuseExclusive;
    std::map<std::string, std::string> files;
    const char* inMessage;
    Log tail;  // the last calls
};

class ParportOpenFailure : public ParportFixture,
                           public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(ParportOpenFailure, ReportsAndLeavesNothingOpen) {
    const OpenFailure& c = GetParam();
    sys.failing = c.failing;
    if (c.openError)
        sys.openErrors[kPort] = c.openError;
    sys.refuseExclusive = c.refuseExclusive;
    sys.files = c.files;
    const DeviceResult r = device.open();
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.message.find(kPort), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.inMessage), std::string::npos) << r.message;
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(emergency.registered(), 0);
    EXPECT_FALSE(device.isOpen());
    // Must stop the test here if the log is too short, or the iterator below would point before
    // its beginning.
    ASSERT_GE(sys.log.size(), c.tail.size());
    EXPECT_EQ(Log(sys.log.end() - static_cast<long>(c.tail.size()), sys.log.end()), c.tail);
}

// The tails show how far each open got. A failed claim is followed by close alone, as there is
// nothing to release, while a failed first write tries zero once more, then releases and closes.
// With another driver holding the port, the first "close" is for the listing and the second for
// the port.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParportOpenFailure,
    ::testing::Values(
        OpenFailure{"NoPermission", {}, EACCES, false, {}, "group lp", {"open /dev/parport0"}},
        OpenFailure{"Missing", {}, ENOENT, false, {}, "modprobe", {"open /dev/parport0"}},
        OpenFailure{"NotAParport",
                    {{"PPEXCL", ENOTTY}},
                    0,
                    false,
                    {},
                    "not a device of this kind",
                    {"PPEXCL", "close"}},
        OpenFailure{"ClaimFails",
                    {{"PPCLAIM", EIO}},
                    0,
                    false,
                    {},
                    "Input/output error",
                    {"PPCLAIM", "close"}},
        OpenFailure{"FirstWriteFails",
                    {{"PPWDATA", EIO}},
                    0,
                    false,
                    {},
                    "Input/output error",
                    {"PPWDATA 0", "PPWDATA 0", "PPRELEASE", "close"}},
        OpenFailure{"HeldByAnotherDriver",
                    {},
                    0,
                    true,
                    {{kActive, "lp0\n"}},
                    "held by lp0",
                    {"open " + kActive, "close", "close"}},
        OpenFailure{"HeldExclusivelyByAnotherProgram",
                    {{"PPCLAIM", ENXIO}},
                    0,
                    false,
                    {{kActive, "none\n"}},
                    "in use by another program",
                    {"PPCLAIM", "close"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ParportFixture, AFailureWhileKeyingIsReportedAndCloseStillReleases) {
    ASSERT_TRUE(device.open().ok);
    // Only status reads fail from here on, so the port stays claimed and close() can still write
    // zero and release it.
    sys.failing["PPRSTATUS"] = ENODEV;
    std::uint8_t value = 0;
    const DeviceResult r = device.readStatus(value);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.message.find("stopped working"), std::string::npos) << r.message;
    sys.clearLog();
    device.close();
    EXPECT_EQ(sys.log, (Log{"PPWDATA 0", "PPRELEASE", "close"}));
    EXPECT_EQ(sys.openCount(), 0);
}

// The port bus reads the real register through the device: the paddle keys from it.
TEST(ParportOnTheBus, StatusAndDataReachTheEngine) {
    // Declared before the bus, which owns the device that calls into it, so it is still there when
    // the bus is destroyed.
    FakeSyscalls sys;
    sys.addNode(kPort, FakeSyscalls::Kind::Parport, "lp");
    VirtualClock clock;
    PortBus bus(clock, nullptr);
    // An empty string from bind means success; the bus takes ownership of the device.
    ASSERT_EQ(bus.bind(0, std::make_unique<ParportDevice>(kPort, sys)), "");
    bus.Out(888, 192);
    EXPECT_EQ(sys.data, 192);
    EXPECT_EQ(bus.Inp(888), 192);
    // With the low three bits cleared 0x6F becomes 0x68, the dash contact, so the masking also
    // holds for reads through the bus.
    sys.status = 0x6F;
    EXPECT_EQ(bus.Inp(889), kStatusDash);
    bus.closeAll();
    EXPECT_EQ(sys.data, 0);
    EXPECT_EQ(sys.openCount(), 0);
}

}  // namespace
}  // namespace vadazu::test

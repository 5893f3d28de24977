#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "engine/PortBus.h"
#include "platform/SerialDevice.h"
#include "tests/platform/FakeSyscalls.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::test {
namespace {

using Log = std::vector<std::string>;
const std::string kPort = "/dev/ttyUSB0";

struct SerialFixture : ::testing::Test {
    SerialFixture() {
        sys.addNode(kPort, FakeSyscalls::Kind::Serial, "dialout");
        sys.lines = kOut2;  // set by someone else; never ours to change
    }
    FakeSyscalls sys;
    EmergencyRelease emergency;
    SerialDevice device{kPort, sys, &emergency};
};

TEST_F(SerialFixture, OpenDropsTheLinesTheKernelRaisedBeforeAnythingElse) {
    ASSERT_TRUE(device.open().ok);
    EXPECT_EQ(sys.log,
              (Log{"open /dev/ttyUSB0", "TIOCMBIC DTR|RTS", "TIOCEXCL", "TCGETS", "TCSETS"}));
    EXPECT_EQ(sys.lines, kOut2);
    // The kernel drops both lines when the file closes, even after SIGKILL.
    EXPECT_TRUE(sys.tty.c_cflag & HUPCL);
    EXPECT_TRUE(sys.tty.c_cflag & CLOCAL);
    EXPECT_EQ(emergency.registered(), 1);
}

TEST_F(SerialFixture, OpenLeavesTheLineSettingsAloneWhenAlreadyRight) {
    sys.tty.c_cflag = HUPCL | CLOCAL | CS8;
    ASSERT_TRUE(device.open().ok);
    EXPECT_EQ(sys.log, (Log{"open /dev/ttyUSB0", "TIOCMBIC DTR|RTS", "TIOCEXCL", "TCGETS"}));
}

struct WriteCase {
    std::uint8_t value;
    Log calls;
    int lines;  // DTR and RTS after the write
};

class SerialWrite : public SerialFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SerialWrite, KeyIsDtrAndPttIsRts) {
    const WriteCase& c = GetParam();
    ASSERT_TRUE(device.open().ok);
    for (const std::uint8_t before : {std::uint8_t{0}, std::uint8_t{3}}) {
        ASSERT_TRUE(device.writeData(before).ok);
        sys.clearLog();
        ASSERT_TRUE(device.writeData(c.value).ok);
        EXPECT_EQ(sys.log, c.calls) << "after " << int{before};
        EXPECT_EQ(sys.lines, c.lines | kOut2) << "after " << int{before};
        std::uint8_t back = 0;
        ASSERT_TRUE(device.readData(back).ok);
        EXPECT_EQ(back, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SerialWrite,
    ::testing::Values(WriteCase{0, {"TIOCMBIC DTR|RTS"}, 0},
                      WriteCase{2, {"TIOCMBIC DTR", "TIOCMBIS RTS"}, TIOCM_RTS},
                      WriteCase{3, {"TIOCMBIS DTR|RTS"}, TIOCM_DTR | TIOCM_RTS},
                      WriteCase{1, {"TIOCMBIC RTS", "TIOCMBIS DTR"}, TIOCM_DTR},
                      // Bits 7 and 6 have no line; the read-back keeps them like a latch.
                      WriteCase{192, {"TIOCMBIC DTR|RTS"}, 0},
                      WriteCase{194, {"TIOCMBIC DTR", "TIOCMBIS RTS"}, TIOCM_RTS}));

struct StatusCase {
    int lines;
    std::uint8_t status;
};

class SerialStatus : public SerialFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(SerialStatus, CtsIsTheDashAndDsrTheDot) {
    ASSERT_TRUE(device.open().ok);
    sys.lines = GetParam().lines;
    std::uint8_t value = 0;
    ASSERT_TRUE(device.readStatus(value).ok);
    EXPECT_EQ(value, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SerialStatus,
    ::testing::Values(StatusCase{0, kStatusIdle}, StatusCase{TIOCM_CTS, kStatusDash},
                      StatusCase{TIOCM_DSR, kStatusDot},
                      StatusCase{TIOCM_CTS | TIOCM_DSR, kStatusBoth},
                      // Carrier and ring are no paddle contacts.
                      StatusCase{TIOCM_CAR | TIOCM_RNG | TIOCM_DTR, kStatusIdle}));

TEST_F(SerialFixture, CloseDropsBothLinesOnce) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(3).ok);
    sys.clearLog();
    device.close();
    device.close();
    EXPECT_EQ(sys.log, (Log{"TIOCMBIC DTR|RTS", "close"}));
    EXPECT_EQ(sys.lines, kOut2);
    EXPECT_EQ(emergency.registered(), 0);
    EXPECT_EQ(sys.openCount(), 0);
}

struct OpenFailure {
    const char* name;
    int openError;
    std::map<std::string, int> failing;
    const char* inMessage;
};

class SerialOpenFailure : public SerialFixture,
                          public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(SerialOpenFailure, ReportsWithTheLinesDroppedAndNothingOpen) {
    const OpenFailure& c = GetParam();
    if (c.openError)
        sys.openErrors[kPort] = c.openError;
    sys.failing = c.failing;
    const DeviceResult r = device.open();
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.message.find(kPort), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.inMessage), std::string::npos) << r.message;
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(emergency.registered(), 0);
    if (!c.openError && !c.failing.count("TIOCMBIC")) {
        EXPECT_EQ(sys.lines, kOut2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialOpenFailure,
    ::testing::Values(OpenFailure{"NoPermission", EACCES, {}, "group dialout"},
                      OpenFailure{"Unplugged", ENOENT, {}, "plug the adapter in"},
                      OpenFailure{"InUse", EBUSY, {}, "in use by another program"},
                      OpenFailure{"NoUart", EIO, {}, "No hardware answers"},
                      // A pseudo-terminal has no modem lines.
                      OpenFailure{"NoModemLines", 0, {{"TIOCMBIC", ENOTTY}}, "not a device"},
                      OpenFailure{"NoLineSettings", 0, {{"TCGETS", EIO}}, "Input/output"}),
    [](const auto& p) { return std::string(p.param.name); });

// An adapter pulled out while keying: the next call fails at once, never blocks.
TEST_F(SerialFixture, UnpluggedMidRunIsReportedAndClosesCleanly) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(3).ok);
    sys.failing = {{"TIOCMGET", EIO}, {"TIOCMBIS", EIO}, {"TIOCMBIC", EIO}};
    std::uint8_t value = 0;
    const DeviceResult status = device.readStatus(value);
    ASSERT_FALSE(status.ok);
    EXPECT_NE(status.message.find("/dev/ttyUSB0"), std::string::npos) << status.message;
    EXPECT_NE(status.message.find("unplugged"), std::string::npos) << status.message;
    EXPECT_FALSE(device.writeData(2).ok);
    device.close();
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(emergency.registered(), 0);
}

// On the bus: one message, the port goes on simulated, the lost device is closed.
TEST(SerialOnTheBus, LossFallsBackToTheSimulatedPortOnce) {
    FakeSyscalls sys;
    sys.addNode(kPort, FakeSyscalls::Kind::Serial);
    VirtualClock clock;
    PortBus bus(clock, nullptr);
    std::vector<std::string> messages;
    bus.setFailureHandler([&](int port, const std::string& m) {
        EXPECT_EQ(port, 0);
        messages.push_back(m);
    });
    ASSERT_EQ(bus.bind(0, std::make_unique<SerialDevice>(kPort, sys)), "");
    bus.Out(888, 3);
    EXPECT_EQ(sys.lines, TIOCM_DTR | TIOCM_RTS);
    sys.failing["TIOCMGET"] = ENODEV;
    EXPECT_EQ(bus.Inp(889), kStatusIdle);
    EXPECT_EQ(bus.Inp(889), kStatusIdle);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(bus.simulated(0));
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(sys.lines, 0);  // released on the way out
    bus.Out(888, 2);
    EXPECT_EQ(bus.Inp(888), 2);
}

// --- the contacts told by the kernel's modem-status wait

// Counts the wakes that the device's thread gives.
struct Wakes {
    std::function<void()> callback() {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++count;
            }
            cv.notify_all();
        };
    }
    // Waits for the other thread, not for time to pass: the limit only ends a broken run.
    bool reach(int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
};

TEST_F(SerialFixture, ContactChangesWakeTheKeyerWithoutPolling) {
    Wakes wakes;
    ASSERT_TRUE(device.open().ok);
    EXPECT_TRUE(device.contactsPolled());  // nobody listens yet
    device.listen(wakes.callback());
    EXPECT_FALSE(device.contactsPolled());
    ASSERT_TRUE(sys.someoneWaits());
    sys.setLines(kOut2 | TIOCM_DSR);
    ASSERT_TRUE(wakes.reach(1));
    std::uint8_t value = 0;
    ASSERT_TRUE(device.readStatus(value).ok);
    EXPECT_EQ(value, kStatusDot);
    ASSERT_TRUE(sys.someoneWaits());
    sys.setLines(kOut2);
    ASSERT_TRUE(wakes.reach(2));
    // Closing ends the wait under way, then drops the lines and closes.
    device.close();
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_NE(std::find(sys.log.begin(), sys.log.end(), "TIOCMIWAIT"), sys.log.end());
}

TEST_F(SerialFixture, ADriverThatCannotWaitHasItsContactsPolled) {
    Wakes wakes;
    sys.modemWait = false;
    ASSERT_TRUE(device.open().ok);
    device.listen(wakes.callback());
    // The wait is refused at once: the keyer is woken to poll from then on.
    ASSERT_TRUE(wakes.reach(1));
    EXPECT_TRUE(device.contactsPolled());
    device.close();
    EXPECT_EQ(sys.openCount(), 0);
}

// The bus hands its wake to a serial device it binds; the keyer asks it whether to poll.
TEST(SerialOnTheBus, AWaitingDeviceIsNotPolled) {
    for (const bool canWait : {true, false}) {
        FakeSyscalls sys;
        sys.addNode(kPort, FakeSyscalls::Kind::Serial);
        sys.modemWait = canWait;
        VirtualClock clock;
        PortBus bus(clock, nullptr);
        Wakes wakes;
        bus.setContactWake(wakes.callback());
        ASSERT_EQ(bus.bind(0, std::make_unique<SerialDevice>(kPort, sys)), "");
        if (!canWait) {
            ASSERT_TRUE(wakes.reach(1));
        }
        EXPECT_EQ(bus.contactsPolled(889), !canWait);
        EXPECT_FALSE(bus.contactsPolled(633));  // simulated: its paddle tells
        bus.closeAll();
    }
}

}  // namespace
}  // namespace vadazu::test

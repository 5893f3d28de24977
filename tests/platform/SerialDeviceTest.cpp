#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/Inbox.h"
#include "engine/PortBus.h"
#include "platform/SerialDevice.h"
#include "platform/TimeSlice.h"
#include "tests/platform/FakeSyscalls.h"
#include "tests/platform/ThreadSlices.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::test {
namespace {

using Log = std::vector<std::string>;
constexpr int kLowLatency = ASYNC_LOW_LATENCY;
constexpr int kSkipTest = ASYNC_SKIP_TEST;
const std::string kPort = "/dev/ttyUSB0";

// Waits up to 10 s for a hung call left behind to come back and its descriptor to close.
void waitForEveryClose(FakeSyscalls& sys) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sys.openCount() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The status the device hands over, read until it is `want` or `limit` has passed; a read that
// fails is reported and ends the wait.
std::uint8_t statusWithin(SerialDevice& device, std::uint8_t want,
                          std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::uint8_t value = 0;
    do {
        if (!device.readStatus(value).ok) {
            ADD_FAILURE() << "the status read failed";
            break;
        }
    } while (value != want && std::chrono::steady_clock::now() < until);
    return value;
}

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
    EXPECT_EQ(sys.logNow(), (Log{"open /dev/ttyUSB0", "TIOCMBIC DTR|RTS", "TIOCEXCL", "TIOCMGET",
                                 "TCGETS", "TCSETS", "TIOCGSERIAL", "TIOCSSERIAL low latency"}));
    EXPECT_EQ(sys.linesNow(), kOut2);
    // The kernel drops both lines when the file closes, even after SIGKILL.
    EXPECT_TRUE(sys.tty.c_cflag & HUPCL);
    EXPECT_TRUE(sys.tty.c_cflag & CLOCAL);
    EXPECT_EQ(emergency.registered(), 1);
}

TEST_F(SerialFixture, OpenLeavesTheLineSettingsAloneWhenAlreadyRight) {
    sys.tty.c_cflag = HUPCL | CLOCAL | CS8;
    sys.tty.c_iflag = IGNBRK;
    sys.serialFlags = kLowLatency;
    ASSERT_TRUE(device.open().ok);
    EXPECT_EQ(sys.logNow(), (Log{"open /dev/ttyUSB0", "TIOCMBIC DTR|RTS", "TIOCEXCL", "TIOCMGET",
                                 "TCGETS", "TIOCGSERIAL"}));
    sys.clearLog();
    device.close();
    // Low latency was not ours to restore.
    EXPECT_EQ(sys.logNow(), (Log{"TIOCMSET OUT2", "close", "close"}));
    EXPECT_EQ(sys.serialFlags, kLowLatency);
}

// Another program's flow control must not give RTS (the PTT line) to the chip.
TEST_F(SerialFixture, OpenTakesTheLinesFromAnyFlowControl) {
    sys.tty.c_cflag = HUPCL | CLOCAL | CS8 | CRTSCTS;
    sys.tty.c_iflag = IXON | IXOFF | IGNBRK;
    ASSERT_TRUE(device.open().ok);
    EXPECT_EQ(sys.tty.c_cflag, static_cast<tcflag_t>(HUPCL | CLOCAL | CS8));
    EXPECT_EQ(sys.tty.c_iflag, static_cast<tcflag_t>(IGNBRK));
}

// Low latency where the driver has it (an FTDI chip then tells a contact change at once, not
// once per 16 ms); a driver that refuses keeps its own, and the port still opens.
struct LatencyCase {
    const char* name;
    bool serialInfo;
    bool refuses;
    Log atOpen;   // after TCSETS
    Log atClose;  // after the lines' release
    int flagsAfterClose;
};

class SerialLatency : public SerialFixture, public ::testing::WithParamInterface<LatencyCase> {};

TEST_P(SerialLatency, IsAskedForOnOpenAndTheOldFlagsComeBackOnClose) {
    const LatencyCase& c = GetParam();
    sys.serialInfo = c.serialInfo;
    sys.refuseSerial = c.refuses;
    sys.serialFlags = kSkipTest;
    ASSERT_TRUE(device.open().ok);
    Log atOpen = sys.logNow();
    atOpen.erase(atOpen.begin(), atOpen.begin() + 6);
    EXPECT_EQ(atOpen, c.atOpen);
    sys.clearLog();
    device.close();
    Log atClose = sys.logNow();
    ASSERT_GE(atClose.size(), 3u);
    EXPECT_EQ(atClose.front(), "TIOCMSET OUT2");
    EXPECT_EQ(Log(atClose.begin() + 1, atClose.end() - 2), c.atClose);
    EXPECT_EQ(sys.serialFlags, c.flagsAfterClose);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SerialLatency,
    ::testing::Values(
        LatencyCase{"Ftdi",
                    true,
                    false,
                    {"TIOCGSERIAL", "TIOCSSERIAL low latency"},
                    {"TIOCGSERIAL", "TIOCSSERIAL normal"},
                    kSkipTest},
        LatencyCase{
            "Refuses", true, true, {"TIOCGSERIAL", "TIOCSSERIAL low latency"}, {}, kSkipTest},
        LatencyCase{"HasNone", false, false, {"TIOCGSERIAL"}, {}, kSkipTest}),
    [](const auto& p) { return std::string(p.param.name); });

struct WriteCase {
    std::uint8_t value;
    Log calls;
    int lines;  // DTR and RTS after the write
};

class SerialWrite : public SerialFixture, public ::testing::WithParamInterface<WriteCase> {};

// One request per edge (an adapter's control transfer each): both lines in one TIOCMSET, the
// other output lines as they were.
TEST_P(SerialWrite, KeyIsDtrAndPttIsRts) {
    const WriteCase& c = GetParam();
    ASSERT_TRUE(device.open().ok);
    for (const std::uint8_t before : {std::uint8_t{0}, std::uint8_t{3}}) {
        ASSERT_TRUE(device.writeData(before).ok);
        sys.clearLog();
        ASSERT_TRUE(device.writeData(c.value).ok);
        EXPECT_EQ(sys.logNow(), c.calls) << "after " << int{before};
        EXPECT_EQ(sys.linesNow(), c.lines | kOut2) << "after " << int{before};
        std::uint8_t back = 0;
        ASSERT_TRUE(device.readData(back).ok);
        EXPECT_EQ(back, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SerialWrite,
    ::testing::Values(WriteCase{0, {"TIOCMSET OUT2"}, 0},
                      WriteCase{2, {"TIOCMSET RTS|OUT2"}, TIOCM_RTS},
                      WriteCase{3, {"TIOCMSET DTR|RTS|OUT2"}, TIOCM_DTR | TIOCM_RTS},
                      WriteCase{1, {"TIOCMSET DTR|OUT2"}, TIOCM_DTR},
                      // Bits 7 and 6 have no line; the read-back keeps them like a latch.
                      WriteCase{192, {"TIOCMSET OUT2"}, 0},
                      WriteCase{194, {"TIOCMSET RTS|OUT2"}, TIOCM_RTS}));

struct StatusCase {
    int lines;
    std::uint8_t status;
};

class SerialStatus : public ::testing::TestWithParam<StatusCase> {};

// The contacts as the device's own thread read them: reading them costs the caller (the
// keying thread) no call, so no USB round trip.
TEST_P(SerialStatus, CtsIsTheDashAndDsrTheDot) {
    for (const bool canWait : {true, false}) {
        FakeSyscalls sys;
        sys.addNode(kPort, FakeSyscalls::Kind::Serial);
        sys.modemWait = canWait;
        SerialDevice device{kPort, sys};
        ASSERT_TRUE(device.open().ok);
        sys.setLines(GetParam().lines);
        sys.clearLog();
        std::uint8_t value = statusWithin(device, GetParam().status, std::chrono::seconds(10));
        EXPECT_EQ(value, GetParam().status) << "waits: " << canWait;
        EXPECT_EQ(sys.callsOnCallerThread, 0);
    }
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
    // The release, the old flags, the threads' descriptor and the device's.
    EXPECT_EQ(sys.logNow(),
              (Log{"TIOCMSET OUT2", "TIOCGSERIAL", "TIOCSSERIAL normal", "close", "close"}));
    EXPECT_EQ(sys.linesNow(), kOut2);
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
        EXPECT_EQ(sys.linesNow(), kOut2);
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

// Until the device's own thread has found it lost.
bool lostSoon(PortDevice& device) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.check().ok) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// An adapter pulled out while keying: the device's thread finds it gone, with nothing written;
// every later call fails at once, never blocks.
TEST_F(SerialFixture, UnpluggedMidRunIsReportedAndClosesCleanly) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(3).ok);
    sys.setFailing({{"TIOCMGET", EIO}, {"TIOCMIWAIT", EIO}, {"TIOCMSET", EIO}});
    ASSERT_TRUE(lostSoon(device));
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
    EXPECT_EQ(sys.linesNow(), TIOCM_DTR | TIOCM_RTS);
    sys.setFailing({{"TIOCMGET", ENODEV}, {"TIOCMIWAIT", ENODEV}});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bus.simulated(0) && std::chrono::steady_clock::now() < until) {
        bus.checkDevices();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(bus.Inp(889), kStatusIdle);
    bus.checkDevices();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(bus.simulated(0));
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(sys.linesNow(), 0);  // released on the way out
    bus.Out(888, 2);
    EXPECT_EQ(bus.Inp(888), 2);
}

// An adapter back on the bus whose open hangs (its chip answers no request; each waits for the
// driver's time-out): the open is tried where it holds up no caller, and the device takes its
// port once the open has come back.
TEST(SerialOnTheBus, AnAdapterWhoseOpenHangsIsTriedAgainWithoutHoldingUpTheKeyingThread) {
    FakeSyscalls sys;
    sys.addNode(kPort, FakeSyscalls::Kind::Serial);
    VirtualClock clock;
    Inbox inbox;
    const auto advance = [&](std::int64_t us) {
        clock.waitUntil(clock.nowUs() + us, inbox.onStop());
    };
    PortBus bus(clock, nullptr);
    std::vector<std::string> back;
    bus.setReturnHandler([&](int, const std::string& m) { back.push_back(m); });
    ASSERT_EQ(bus.bind(0, std::make_unique<SerialDevice>(kPort, sys)), "");
    sys.setFailing({{"TIOCMGET", EIO}, {"TIOCMIWAIT", EIO}});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bus.simulated(0) && std::chrono::steady_clock::now() < until) {
        bus.checkDevices();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(bus.simulated(0));
    sys.setFailing({});
    sys.hang("open");
    advance(PortBus::kRetryUs);
    bus.checkDevices();  // returns, with the open hanging
    ASSERT_TRUE(sys.someoneHangs("open"));
    advance(PortBus::kOpeningLookUs);
    bus.checkDevices();
    EXPECT_TRUE(bus.simulated(0));
    EXPECT_TRUE(back.empty());
    sys.unhang("open");
    while (bus.simulated(0) && std::chrono::steady_clock::now() < until) {
        advance(PortBus::kOpeningLookUs);
        bus.checkDevices();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(back, std::vector<std::string>{"LPT1: /dev/ttyUSB0 is back"});
    bus.Out(888, 3);
    EXPECT_EQ(sys.linesNow(), TIOCM_DTR | TIOCM_RTS);
    bus.closeAll();
    EXPECT_EQ(sys.linesNow(), 0);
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
    // While a contact is closed they are read, not waited for; at rest the wait comes back.
    sys.setLines(kOut2);
    ASSERT_TRUE(wakes.reach(2));
    ASSERT_TRUE(sys.someoneWaits());
    // Closing ends the wait under way, then drops the lines and closes.
    device.close();
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_GT(sys.contactReads, 0);
}

// cp210x has no modem-status wait: the device's thread reads the contacts every millisecond
// and wakes the keyer on a change, so the keying thread still never reads them.
TEST_F(SerialFixture, ADriverThatCannotWaitHasItsContactsPolledByTheDevice) {
    Wakes wakes;
    sys.modemWait = false;
    ASSERT_TRUE(device.open().ok);
    device.listen(wakes.callback());
    EXPECT_FALSE(device.contactsPolled());
    // The device's thread finds out with its first wait that the driver cannot.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (device.contactsWaited() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(device.contactsWaited());
    sys.setLines(kOut2 | TIOCM_CTS);
    ASSERT_TRUE(wakes.reach(1));
    std::uint8_t value = 0;
    ASSERT_TRUE(device.readStatus(value).ok);
    EXPECT_EQ(value, kStatusDash);
    device.close();
    EXPECT_EQ(sys.openCount(), 0);
}

// A write that does not come back (a hung adapter: the driver waits 5 s for its control
// transfer) makes the device lost within the write limit, and the caller goes on; the release
// reaches the lines as soon as the writer's call comes back.
TEST_F(SerialFixture, AWriteThatDoesNotComeBackMakesTheDeviceLostAndTheCallerGoesOn) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(2).ok);
    sys.hang("TIOCMSET");
    const DeviceResult r = device.writeData(3);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.message.find(kPort), std::string::npos) << r.message;
    EXPECT_FALSE(device.check().ok);
    EXPECT_FALSE(device.writeData(0).ok);  // asked no more
    ASSERT_TRUE(sys.someoneHangs("TIOCMSET"));
    device.close();  // does not wait for the hung call
    EXPECT_EQ(emergency.registered(), 0);
    sys.unhang("TIOCMSET");
    waitForEveryClose(sys);
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(sys.linesNow(), kOut2);
    EXPECT_EQ(sys.logNow().back(), "close");
}

// Told of an edge, the writer wakes a little before it and waits for the write awake, then
// goes back to sleep; the write is made as ever. An edge already due or too far ahead is not
// waited for. The awake moment is short: the hint is given again until the test sees it.
TEST_F(SerialFixture, TheWriterIsAwakeForAnEdgeItIsTold) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(2).ok);
    const auto seenAwake = [&](std::int64_t inUs) {
        for (int tries = 0; tries < 50; ++tries) {
            device.edgeDue(inUs);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (std::chrono::steady_clock::now() < until) {
                if (device.writerAwake())
                    return true;
            }
        }
        return false;
    };
    for (const std::int64_t inUs :
         {std::int64_t{0}, std::int64_t{-1000}, SerialDevice::kEdgeHintLimitUs + 1}) {
        device.edgeDue(inUs);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(device.writerAwake()) << inUs;
    }
    ASSERT_TRUE(seenAwake(2000));
    sys.clearLog();
    ASSERT_TRUE(device.writeData(3).ok);
    EXPECT_EQ(sys.logNow(), (Log{"TIOCMSET DTR|RTS|OUT2"}));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.writerAwake() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    EXPECT_FALSE(device.writerAwake());
    ASSERT_TRUE(device.writeData(2).ok);
    EXPECT_EQ(sys.logNow(), (Log{"TIOCMSET DTR|RTS|OUT2", "TIOCMSET RTS|OUT2"}));
    device.close();
    EXPECT_EQ(sys.linesNow(), kOut2);
}

// With the writer awake for an edge, a write that does not come back still makes the device
// lost within the write limit, and the close does not wait for it.
TEST_F(SerialFixture, AHungWriteIsLeftBehindWithTheWriterAwakeForTheEdge) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(2).ok);
    sys.hang("TIOCMSET");
    device.edgeDue(500);
    const DeviceResult r = device.writeData(3);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(device.check().ok);
    device.edgeDue(500);  // told to a lost device: nothing waits for it
    EXPECT_FALSE(device.writeData(0).ok);
    ASSERT_TRUE(sys.someoneHangs("TIOCMSET"));
    device.close();
    sys.unhang("TIOCMSET");
    waitForEveryClose(sys);
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(sys.linesNow(), kOut2);
}

// A contact change that lands after the device's thread read the lines and before its
// modem-status wait starts is part of the wait's starting point, so the wait does not see it.
// A paddle let go there must still read open (and wake the keyer) at once, not at the next
// change: until then the keyer would key dots or dashes on the air. A close there is found too.
struct RaceCase {
    int atOpen;     // the contacts as the port opens
    int changed;    // the change that the device's thread reads
    int thenLands;  // the change right after that read
    std::uint8_t status;
};

class ContactRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(ContactRace, AChangeJustAfterTheReadIsSeenWithoutWaitingForTheNext) {
    for (const bool counts : {true, false}) {
        SCOPED_TRACE(counts ? "the driver counts changes" : "no counts");
        const RaceCase& c = GetParam();
        FakeSyscalls sys;
        sys.addNode(kPort, FakeSyscalls::Kind::Serial);
        sys.lines = kOut2 | c.atOpen;
        sys.modemCounts = counts;
        Wakes wakes;
        SerialDevice device{kPort, sys};
        device.listen(wakes.callback());
        ASSERT_TRUE(device.open().ok);
        if (c.atOpen == 0) {
            ASSERT_TRUE(sys.someoneWaits(kPort));  // at rest
        }
        sys.changeAfterRead(kPort, c.changed, c.thenLands);
        sys.setLines(kOut2 | c.changed);
        // The fake's wait blocks until interrupted: a change missed would be missed for good.
        std::uint8_t value = statusWithin(device, c.status, std::chrono::seconds(1));
        EXPECT_EQ(value, c.status);
        EXPECT_TRUE(wakes.reach(2));  // the change read, then the one after it
        EXPECT_EQ(sys.linesNow() & (TIOCM_CTS | TIOCM_DSR), c.thenLands);
        device.close();
        EXPECT_EQ(sys.openCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ContactRace,
                         ::testing::Values(RaceCase{0, TIOCM_DSR, 0, kStatusIdle},  // a dot let go
                                           RaceCase{0, TIOCM_CTS, 0, kStatusIdle},  // a dash let go
                                           RaceCase{0, TIOCM_CTS | TIOCM_DSR, TIOCM_CTS,
                                                    kStatusDash},  // a squeeze
                                           // Let go and closed again: the element is not lost.
                                           RaceCase{TIOCM_CTS, 0, TIOCM_CTS, kStatusDash}));

// A contact held closed for longer than the moment after a change is still read, not waited
// for: were the wait entered, a release just as it starts would be missed.
TEST(ContactRaceHeld, AContactHeldClosedIsReadUntilItOpens) {
    for (const bool counts : {true, false}) {
        SCOPED_TRACE(counts ? "the driver counts changes" : "no counts");
        FakeSyscalls sys;
        sys.addNode(kPort, FakeSyscalls::Kind::Serial);
        sys.modemCounts = counts;
        SerialDevice device{kPort, sys};
        ASSERT_TRUE(device.open().ok);
        ASSERT_TRUE(sys.someoneWaits(kPort));
        sys.changeAtWait(kPort, TIOCM_DSR, 0);
        sys.setLines(TIOCM_DSR);
        std::uint8_t value = statusWithin(device, kStatusDot, std::chrono::seconds(10));
        ASSERT_EQ(value, kStatusDot);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * SerialDevice::kContactSettleMs));
        sys.setLines(0);  // let go, unless that happened as a wait began
        value = statusWithin(device, kStatusIdle, std::chrono::seconds(1));
        EXPECT_EQ(value, kStatusIdle);
        device.close();
    }
}

// On a USB adapter each line read is a round trip that a vanished adapter answers only after
// the driver's time-out (5 s), with the paddle reading closed meanwhile. Where the driver
// counts the changes, a contact held closed costs no line read until the counts move.
TEST(ContactRaceHeld, WhereTheDriverCountsChangesAHeldContactCostsNoLineRead) {
    FakeSyscalls sys;
    sys.addNode(kPort, FakeSyscalls::Kind::Serial);
    SerialDevice device{kPort, sys};
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(sys.someoneWaits(kPort));
    sys.setLines(TIOCM_CTS);
    std::uint8_t value = statusWithin(device, kStatusDash, std::chrono::seconds(10));
    ASSERT_EQ(value, kStatusDash);
    sys.setFailing({{"TIOCMGET", EIO}});  // a read from now on is seen as a loss
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * SerialDevice::kContactSettleMs));
    EXPECT_TRUE(device.check().ok);
    sys.setLines(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.check().ok && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_FALSE(device.check().ok);  // the counts moved: the lines were read
    device.close();
}

// At normal priority the writer and the contact reader ask for the shortest time slice, as the
// keying thread does: on a busy machine an edge handed to the writer would wait out another
// thread's slice.
TEST_F(SerialFixture, ItsThreadsAskForTheShortestTimeSliceAtNormalPriority) {
    if (!kernelTakesCustomSlices())
        GTEST_SKIP() << "this kernel has no custom time slices";
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(1).ok);
    const auto shortOnes = [] {
        const std::vector<long> slices = otherThreadsSlicesUs();
        return std::count(slices.begin(), slices.end(), kShortTimeSliceUs);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (shortOnes() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(shortOnes(), 2);
    EXPECT_GT(threadSliceUs(0), kShortTimeSliceUs);  // the caller's own is left alone
    device.close();
}

// The device opens (and releases its lines) on a thread at normal priority; the keying thread
// writes at real-time priority, and the writer is raised to it then, not left where the first
// write found it.
TEST_F(SerialFixture, TheWriterTakesTheRealtimePriorityOfTheThreadThatKeys) {
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(0).ok);
    bool granted = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        granted = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
        if (granted) {
            EXPECT_TRUE(device.writeData(1).ok);
        }
    }).join();
    if (!granted) {
        device.close();
        GTEST_SKIP() << "no right to real-time priority here";
    }
    const std::vector<int> policies = otherThreadsPolicies();
    EXPECT_EQ(std::count(policies.begin(), policies.end(), SCHED_FIFO), 1);  // the writer
    device.close();
}

// At rest the device's thread is back in the modem-status wait once the contacts have been
// open for a moment, and reads nothing more: an idle program makes no calls for the paddle.
TEST_F(SerialFixture, AtRestTheContactsAreWaitedForAndNotRead) {
    Wakes wakes;
    device.listen(wakes.callback());
    ASSERT_TRUE(device.open().ok);
    sys.setLines(kOut2 | TIOCM_DSR);
    ASSERT_TRUE(wakes.reach(1));
    sys.setLines(kOut2);
    ASSERT_TRUE(wakes.reach(2));
    ASSERT_TRUE(sys.someoneWaits(kPort));
    const int reads = sys.contactReadsNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sys.contactReadsNow(), reads);
    device.close();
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
        // The device's own thread reads them either way.
        EXPECT_FALSE(bus.contactsPolled(889));
        EXPECT_FALSE(bus.contactsPolled(633));  // simulated: its paddle tells
        bus.closeAll();
    }
}

}  // namespace
}  // namespace vadazu::test

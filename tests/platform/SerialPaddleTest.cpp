// Uredjaji Rucica: the paddle's input by its name, and a serial port that keys nothing but
// carries the paddle (CTS dash, DSR dot), opened, watched and lost like a keying port.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/PaddleSources.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPaddle.h"
#include "tests/engine/Harness.h"
#include "tests/platform/FakeSyscalls.h"

namespace vadazu::test {
namespace {

using Log = std::vector<std::string>;
const std::string kPort = "/dev/ttyUSB0";
const std::string kPaddle = "/dev/ttyUSB1";

// Waits for the device's thread, not for time to pass: the limit only ends a broken run.
bool soon(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

struct PaddleFixture : ::testing::Test {
    PaddleFixture() {
        sys.addNode(kPaddle, FakeSyscalls::Kind::Serial, "dialout");
        sys.ownLines[kPaddle] = 0;
    }
    FakeSyscalls sys;
    VirtualClock clock;
    EmergencyRelease emergency;
    std::atomic<int> wakes{0};
    std::vector<std::string> told;
    std::unique_ptr<SerialPaddle> made = std::make_unique<SerialPaddle>(
        kPaddle, clock, [this] { ++wakes; }, [this](const std::string& m) { told.push_back(m); },
        sys, &emergency);
    SerialPaddle& paddle = *made;
};

// Opened with its lines released, like a keying port; between open and close nothing is ever
// written to its lines, and the close releases them again.
TEST_F(PaddleFixture, OpensWithItsLinesReleasedAndNeverWritesThem) {
    ASSERT_EQ(paddle.open(), "");
    EXPECT_EQ(sys.logNow(), (Log{"open /dev/ttyUSB1", "TIOCMBIC DTR|RTS", "TIOCEXCL", "TIOCMGET",
                                 "TCGETS", "TCSETS", "TIOCGSERIAL", "TIOCSSERIAL low latency"}));
    EXPECT_EQ(sys.linesNow(kPaddle), 0);
    EXPECT_FALSE(paddle.polled());
    sys.clearLog();
    ASSERT_TRUE(sys.someoneWaits(kPaddle));
    sys.setLines(kPaddle, TIOCM_DSR);
    ASSERT_TRUE(soon([&] { return paddle.status() == kStatusDot; }));
    paddle.check();
    EXPECT_EQ(sys.logNow(), Log{});
    made.reset();
    EXPECT_EQ(sys.logNow(),
              (Log{"TIOCMSET 0", "TIOCGSERIAL", "TIOCSSERIAL normal", "close", "close"}));
    EXPECT_EQ(emergency.registered(), 0);
}

struct ContactCase {
    int lines;
    std::uint8_t status;
};

class SerialPaddleContacts : public PaddleFixture,
                             public ::testing::WithParamInterface<ContactCase> {};

// As on a keying serial port; each change wakes the keying thread, which reads no line itself.
TEST_P(SerialPaddleContacts, CtsIsTheDashAndDsrTheDot) {
    ASSERT_EQ(paddle.open(), "");
    ASSERT_TRUE(sys.someoneWaits(kPaddle));
    sys.clearLog();
    sys.setLines(kPaddle, GetParam().lines);
    ASSERT_TRUE(soon([&] { return paddle.status() == GetParam().status; }));
    if (GetParam().status != kStatusIdle) {
        EXPECT_TRUE(soon([&] { return wakes.load() > 0; }));
    }
    EXPECT_EQ(sys.callsOnCallerThread, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialPaddleContacts,
                         ::testing::Values(ContactCase{0, kStatusIdle},
                                           ContactCase{TIOCM_CTS, kStatusDash},
                                           ContactCase{TIOCM_DSR, kStatusDot},
                                           ContactCase{TIOCM_CTS | TIOCM_DSR, kStatusBoth},
                                           ContactCase{TIOCM_CAR | TIOCM_RNG, kStatusIdle}));

// Unplugged: told once, read open, tried again every second, and told when it is back.
TEST_F(PaddleFixture, ALossIsToldOnceReadsOpenAndIsTriedAgainEverySecond) {
    ASSERT_EQ(paddle.open(), "");
    ASSERT_TRUE(sys.someoneWaits(kPaddle));
    sys.setLines(kPaddle, TIOCM_CTS);
    ASSERT_TRUE(soon([&] { return paddle.status() == kStatusDash; }));
    EXPECT_EQ(paddle.nextCheckUs(), Clock::kNever);
    // Unplugged: the kernel hangs the tty up, and every call on it fails.
    sys.setFailing({{"TIOCMGET", EIO}, {"TIOCMIWAIT", EIO}, {"TIOCGICOUNT", EIO}});
    ASSERT_TRUE(soon([&] {
        paddle.check();
        return paddle.lost();
    }));
    EXPECT_EQ(paddle.status(), kStatusIdle);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(kPaddle), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("Rucica"), std::string::npos) << told[0];
    EXPECT_EQ(sys.openCount(), 0);
    EXPECT_EQ(paddle.nextCheckUs(), clock.nowUs() + PortBus::kRetryUs);

    sys.openErrors[kPaddle] = ENOENT;
    for (int second = 1; second <= 3; ++second) {
        clock.advance(PortBus::kRetryUs);
        // The open runs on a thread of its own, looked at again every kOpeningLookUs.
        ASSERT_TRUE(soon([&] {
            paddle.check();
            if (paddle.nextCheckUs() == clock.nowUs() + PortBus::kRetryUs)
                return true;
            clock.advance(PortBus::kOpeningLookUs);
            return false;
        }));
        EXPECT_TRUE(paddle.lost());
    }
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(paddle.status(), kStatusIdle);

    sys.openErrors.clear();
    sys.setFailing({});
    clock.advance(PortBus::kRetryUs);
    ASSERT_TRUE(soon([&] {
        paddle.check();
        clock.advance(PortBus::kOpeningLookUs);
        return !paddle.lost();
    }));
    EXPECT_EQ(told, (std::vector<std::string>{told[0], "Paddle: /dev/ttyUSB1 is back"}));
    EXPECT_EQ(paddle.nextCheckUs(), Clock::kNever);
    ASSERT_TRUE(soon([&] { return paddle.status() == kStatusDash; }));
}

// --- the name in the settings file

struct ChoiceCase {
    const char* value;
    PaddleKind kind;
    const char* inMessage;  // empty: no message
};

class PaddleChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PaddleChoiceTable, NamesTheInputOrSaysWhatIsWrong) {
    const ChoiceCase& c = GetParam();
    FakeSyscalls sys;
    sys.addNode(kPaddle, FakeSyscalls::Kind::Serial);
    VirtualClock clock;
    PaddleWiring wiring;
    auto keyboard = std::make_shared<VirtualPaddle>();
    wiring.keyboard = keyboard;
    wiring.clock = &clock;
    wiring.sys = &sys;
    wiring.emergency = nullptr;
    wiring.keyingDevices = {"sim", "Serial: /dev/ttyUSB0", "parport:/dev/ttyUSB2"};
    const PaddleChoice choice = makePaddleSource(c.value, wiring);
    EXPECT_EQ(choice.kind, c.kind) << c.value;
    EXPECT_EQ(choice.source == nullptr, c.kind == PaddleKind::Port) << c.value;
    if (*c.inMessage == '\0') {
        EXPECT_EQ(choice.message, "") << c.value;
    } else {
        EXPECT_NE(choice.message.find(c.inMessage), std::string::npos) << choice.message;
        EXPECT_NE(choice.message.find("Rucica"), std::string::npos) << choice.message;
    }
    if (c.kind == PaddleKind::Keyboard) {
        keyboard->setDash(true);
        EXPECT_EQ(choice.source->status(), kStatusDash);
        EXPECT_FALSE(choice.source->polled());
    }
    if (choice.source) {
        EXPECT_EQ(choice.source->status(),
                  c.kind == PaddleKind::Keyboard ? kStatusDash : kStatusIdle);
    }
}

constexpr const char* kForms = "use port, keyboard or serial:/dev/";

INSTANTIATE_TEST_SUITE_P(
    Values, PaddleChoiceTable,
    ::testing::Values(ChoiceCase{"port", PaddleKind::Port, ""},
                      ChoiceCase{"", PaddleKind::Port, ""},  // missing or empty: the default
                      ChoiceCase{" Port ", PaddleKind::Port, ""},
                      ChoiceCase{"keyboard", PaddleKind::Keyboard, ""},
                      ChoiceCase{"KEYBOARD", PaddleKind::Keyboard, ""},
                      ChoiceCase{"serial:/dev/ttyUSB1", PaddleKind::Serial, ""},
                      ChoiceCase{"Serial: /dev/ttyUSB1", PaddleKind::Serial, ""},
                      // A device that cannot be opened: why and the fix, then the paddle reads
                      // open.
                      ChoiceCase{"serial:/dev/ttyUSB7", PaddleKind::Serial, "plug the adapter in"},
                      // A keying port's device: its contacts are the port's paddle.
                      ChoiceCase{"serial:/dev/ttyUSB0", PaddleKind::Port, "Rucica=port"},
                      ChoiceCase{"serial:", PaddleKind::Port, kForms},
                      ChoiceCase{"serial", PaddleKind::Port, kForms},
                      ChoiceCase{"/dev/ttyUSB1", PaddleKind::Port, kForms},
                      ChoiceCase{"keyboard:x", PaddleKind::Port, kForms},
                      ChoiceCase{"midi", PaddleKind::Port, kForms}));

// --- a keyer whose paddle is a second serial port

// The paddle's device's CTS and DSR key the keying device's DTR and RTS, in iambic B; the
// keying device's own contacts, closed meanwhile, key nothing.
TEST(SerialPaddleKeying, ASecondSerialPortsContactsKeyTheFirst) {
    FakeSyscalls sys;
    sys.addNode(kPort, FakeSyscalls::Kind::Serial);
    sys.addNode(kPaddle, FakeSyscalls::Kind::Serial);
    sys.ownLines[kPort] = 0;
    sys.ownLines[kPaddle] = 0;
    Harness h;
    h.keyer.setKeying({PaddleMode::IambicB});
    ASSERT_EQ(h.bus.bind(0, std::make_unique<SerialDevice>(kPort, sys)), "");
    SerialPaddle paddle(
        kPaddle, h.clock, [&h] { h.inbox.wake(); }, nullptr, sys);
    ASSERT_EQ(paddle.open(), "");
    h.keyer.setPaddleSource(&paddle);
    h.runUntil(100 * kMs);
    sys.setLines(kPort, TIOCM_CTS);  // the keying port's own dash contact
    h.runUntil(200 * kMs);
    EXPECT_EQ(h.keyDownSpans().size(), 0u);
    sys.clearLog();

    // Dot held from 200 ms: dots of 60 ms, one unit apart, until it opens in the second.
    // Each change is read by the device's thread before the keyer's time goes on; a close from
    // rest is made while that thread waits for one (while a contact is closed, it reads them).
    const auto contacts = [&](int lines, std::uint8_t status) {
        if (paddle.status() == kStatusIdle) {
            ASSERT_TRUE(sys.someoneWaits(kPaddle));
        }
        sys.setLines(kPaddle, lines);
        ASSERT_TRUE(soon([&] { return paddle.status() == status; }));
    };
    ASSERT_NO_FATAL_FAILURE(contacts(TIOCM_DSR, kStatusDot));
    h.runUntil(330 * kMs);
    ASSERT_NO_FATAL_FAILURE(contacts(0, kStatusIdle));
    h.runUntil(1000 * kMs);
    // Then the dash contact alone.
    ASSERT_NO_FATAL_FAILURE(contacts(TIOCM_CTS, kStatusDash));
    h.runUntil(1010 * kMs);
    ASSERT_NO_FATAL_FAILURE(contacts(0, kStatusIdle));
    h.runUntil(3000 * kMs);

    using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(h.keyDownSpans(),
              (Spans{{200 * kMs, 260 * kMs}, {320 * kMs, 380 * kMs}, {1000 * kMs, 1180 * kMs}}));
    // Each edge one request to the keying device: PTT with the first dot, off after the hang.
    EXPECT_EQ(sys.logNow(), (Log{"TIOCMSET RTS", "TIOCMSET DTR|RTS", "TIOCMSET RTS",
                                 "TIOCMSET DTR|RTS", "TIOCMSET RTS", "TIOCMSET 0", "TIOCMSET RTS",
                                 "TIOCMSET DTR|RTS", "TIOCMSET RTS", "TIOCMSET 0"}));
    EXPECT_EQ(sys.linesNow(kPort) & (TIOCM_DTR | TIOCM_RTS), 0);
    h.keyer.setPaddleSource(nullptr);
    h.bus.closeAll();
}

}  // namespace
}  // namespace vadazu::test

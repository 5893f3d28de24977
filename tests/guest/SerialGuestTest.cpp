// The serial-port device on Linux's own 8250 driver, driving QEMU's second 16550 UART (ttyS1 at
// 0x2f8). The output lines are read from the UART's modem-control register as well; the paddle
// inputs come from the UART's loopback mode, which wires DTR to DSR and RTS to CTS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "engine/PortBus.h"
#include "platform/EmergencyRelease.h"
#include "platform/SerialDevice.h"
#include "tests/guest/GuestHardware.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::guest {
namespace {

constexpr std::uint8_t kKeyAndPtt = kMcrDtr | kMcrRts;

using SerialGuest = GuestTest;

std::uint8_t keyAndPtt() {
    return readPort(kUartMcr) & kKeyAndPtt;
}

int modemLines(int fd) {
    int lines = 0;
    EXPECT_EQ(::ioctl(fd, TIOCMGET, &lines), 0);
    return lines;
}

void changeLines(int fd, unsigned long request, int lines) {
    ASSERT_EQ(::ioctl(fd, request, &lines), 0);
}

// The UART in loopback mode for as long as it lives, set through a descriptor of its own. It
// opens before the device: every open of a tty raises DTR and RTS again.
class Loopback {
  public:
    Loopback() {
        fd_ = ::open(kSerialPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        if (fd_ >= 0)
            changeLines(fd_, TIOCMBIS, kTiocmLoop);
    }
    ~Loopback() {
        if (fd_ < 0)
            return;
        changeLines(fd_, TIOCMBIC, kTiocmLoop | TIOCM_DTR | TIOCM_RTS);
        ::close(fd_);
    }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

  private:
    int fd_ = -1;
};

TEST_F(SerialGuest, OpeningDropsTheLinesTheKernelRaisesBeforeAnythingElse) {
    ProbeSyscalls sys;
    std::uint8_t atOpen = 0;
    sys.afterOpen = [&](int) { atOpen = readPort(kUartMcr); };
    SerialDevice device(kSerialPath, sys);
    ASSERT_TRUE(device.open().ok);

    ASSERT_EQ(atOpen & kKeyAndPtt, kKeyAndPtt) << "the kernel no longer raises DTR and RTS";
    EXPECT_EQ(keyAndPtt(), 0);
    EXPECT_EQ(readPort(kUartMcr) & kMcrOut2, atOpen & kMcrOut2) << "OUT2 was changed";

    const auto calls = sys.calls();
    ASSERT_GE(calls.size(), 2u);
    ASSERT_EQ(calls[0].kind, ProbeSyscalls::Call::Open);
    EXPECT_EQ(calls[1].kind, ProbeSyscalls::Call::Ioctl);
    EXPECT_EQ(calls[1].request, static_cast<unsigned long>(TIOCMBIC)) << "not the first call";
    EXPECT_EQ(calls[1].lines, TIOCM_DTR | TIOCM_RTS);

    // The kernel drops both lines on its own when the file closes, also after a kill.
    termios settings{};
    ASSERT_EQ(::tcgetattr(sys.lastOpened(), &settings), 0);
    EXPECT_TRUE(settings.c_cflag & HUPCL);
    EXPECT_TRUE(settings.c_cflag & CLOCAL);
}

struct Lines {
    std::uint8_t value;
    bool dtr;
    bool rts;
    const char* why;
};

const Lines kLines[] = {
    {2, false, true, "transmitter on: PTT is RTS"},
    {3, true, true, "key down: the key is DTR"},
    {2, false, true, "key up, still transmitting"},
    {0, false, false, "all off"},
    {1, true, false, "key down with the transmitter off by hand"},
    {0, false, false, "its key up"},
    {192, false, false, "start-up: bits 7 and 6 have no line"},
    {193, true, false, "the player's key-down on the start-up value"},
    {192, false, false, "its key up"},
};

struct OtherLines {
    int set;
    int clear;
    const char* why;
};

const OtherLines kOtherLines[] = {
    {0, 0, "OUT2 as the driver set it (its interrupt enable on a PC)"},
    {0, kTiocmOut2, "OUT2 cleared"},
    {kTiocmOut1, 0, "OUT1 set"},
};

// The other lines as they were when the device opened (set here through a descriptor of the
// test's, before the device takes the port exclusively): every write sets them back so.
TEST_F(SerialGuest, KeyAndPttAreDtrAndRtsAndNoOtherLineChanges) {
    for (const OtherLines& other : kOtherLines) {
        SCOPED_TRACE(other.why);
        const int before = ::open(kSerialPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(before, 0);
        if (other.set)
            changeLines(before, TIOCMBIS, other.set);
        if (other.clear)
            changeLines(before, TIOCMBIC, other.clear);
        ProbeSyscalls sys;
        SerialDevice device(kSerialPath, sys);
        ASSERT_TRUE(device.open().ok);
        const int fd = sys.lastOpened();
        const std::uint8_t others = readPort(kUartMcr) & (kMcrOut1 | kMcrOut2);
        const int otherLines = modemLines(fd) & (kTiocmOut1 | kTiocmOut2);

        for (const Lines& row : kLines) {
            SCOPED_TRACE(row.why);
            ASSERT_TRUE(device.writeData(row.value).ok);
            const std::uint8_t mcr = readPort(kUartMcr);
            EXPECT_EQ((mcr & kMcrDtr) != 0, row.dtr) << "DTR on the UART";
            EXPECT_EQ((mcr & kMcrRts) != 0, row.rts) << "RTS on the UART";
            EXPECT_EQ(mcr & (kMcrOut1 | kMcrOut2), others);
            const int lines = modemLines(fd);
            EXPECT_EQ((lines & TIOCM_DTR) != 0, row.dtr) << "DTR as the driver has it";
            EXPECT_EQ((lines & TIOCM_RTS) != 0, row.rts) << "RTS as the driver has it";
            EXPECT_EQ(lines & (kTiocmOut1 | kTiocmOut2), otherLines);
            std::uint8_t back = 0;
            ASSERT_TRUE(device.readData(back).ok);
            EXPECT_EQ(back, row.value);
        }
        device.close();
        EXPECT_EQ(keyAndPtt(), 0);
        changeLines(before, TIOCMBIC, TIOCM_DTR | TIOCM_RTS | kTiocmOut1);
        changeLines(before, TIOCMBIS, kTiocmOut2);
        ::close(before);
    }
}

struct Paddle {
    std::uint8_t written;
    std::int16_t status;
    const char* why;
};

const Paddle kPaddle[] = {
    {0, 120, "no contact"},      {1, 88, "DTR looped to DSR: the dot contact"},
    {3, 72, "both contacts"},    {2, 104, "RTS looped to CTS: the dash contact"},
    {0, 120, "both open again"},
};

// The contacts come from the device's own thread. QEMU's UART raises no modem-status interrupt
// for loopback's changes, so the driver's wait would never wake here: the device reads them
// every millisecond, as it does where the driver has no wait (cp210x).
TEST_F(SerialGuest, ThePaddleContactsAreCtsAndDsrReadByTheDevicesThread) {
    Loopback loopback;
    VirtualClock clock;
    PortBus bus(clock, nullptr);
    ProbeSyscalls sys;
    sys.modemWait = false;
    ASSERT_EQ(bus.bind(0, std::make_unique<SerialDevice>(kSerialPath, sys)), "");
    for (const Paddle& row : kPaddle) {
        SCOPED_TRACE(row.why);
        bus.Out(888, row.written);
        std::int16_t status = 0;
        for (int i = 0; i < 2000 && (status = bus.Inp(889)) != row.status; ++i)
            ::usleep(1000);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(bus.Inp(889), row.status) << "a second read reads the same";
    }
    EXPECT_FALSE(bus.simulated(0));
    bus.Out(888, 3);
    bus.closeAll();
    // The loopback's descriptor keeps the port open, so no hang-up on close drops the lines:
    // only the device's own release does.
    EXPECT_EQ(keyAndPtt(), 0);
}

struct OpenFailure {
    const char* path;
    const char* why;
};

const OpenFailure kOpenFailures[] = {
    {"/dev/ttyUSB0", "no such adapter"},
    {"/dev/ttyS2", "a port name with no UART behind it"},
    {"/dev/null", "not a serial port: the line ioctl fails"},
};

TEST_F(SerialGuest, AnOpenThatFailsSaysWhyAndLeavesNothingOpen) {
    for (const OpenFailure& row : kOpenFailures) {
        SCOPED_TRACE(row.why);
        ProbeSyscalls sys;
        SerialDevice device(row.path, sys);
        const DeviceResult r = device.open();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(row.path), std::string::npos) << r.message;
        EXPECT_FALSE(device.isOpen());
        EXPECT_EQ(sys.openDescriptors(), 0) << "a descriptor was left open";
    }
}

TEST_F(SerialGuest, APortOnlyRootMayUseNamesTheGroupToFix) {
    const ChildResult child = runInChild([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("setuid failed");
        SerialDevice device(kSerialPath);
        const DeviceResult r = device.open();
        return r.ok ? std::string("opened") : r.message;
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_NE(child.output.find(kSerialPath), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("group"), std::string::npos) << child.output;
}

TEST_F(SerialGuest, NoOtherProgramOpensThePortUnderAKeyedTransmitter) {
    // Opening a tty raises DTR and RTS, so another program's open would key the transmitter.
    SerialDevice device(kSerialPath);
    ASSERT_TRUE(device.open().ok);
    ASSERT_TRUE(device.writeData(2).ok);
    ASSERT_EQ(::chmod(kSerialPath, 0666), 0);
    const ChildResult child = runInChild([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("setuid failed");
        const int fd = ::open(kSerialPath, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0)
            return std::string("opened");
        return std::string(errno == EBUSY ? "busy" : "other error");
    });
    ::chmod(kSerialPath, 0600);
    EXPECT_EQ(child.output, "busy");
    EXPECT_EQ(keyAndPtt(), kMcrRts) << "the lines changed";
}

struct LostDevice {
    unsigned long failingRequest;  // 0: the file is taken away under the device
    std::uint8_t before;           // on the lines when it happens
    bool byWrite;                  // the failure shows in Out(888, after) (else in Inp(889))
    std::uint8_t after;
    const char* why;
};

const LostDevice kLostDevices[] = {
    {TIOCMSET, 2, true, 3, "a key-down fails"},
    {TIOCMSET, 3, true, 2, "a key-up fails"},
    {0, 3, true, 2, "the file is closed under the device, then a write"},
};

TEST_F(SerialGuest, ADeviceLostInUseIsReportedReleasedAndReplacedBySimulation) {
    for (const LostDevice& row : kLostDevices) {
        SCOPED_TRACE(row.why);
        ProbeSyscalls sys;
        VirtualClock clock;
        PortBus bus(clock, nullptr);
        std::string reported;
        bus.setFailureHandler([&](int, const std::string& message) { reported = message; });
        ASSERT_EQ(bus.bind(0, std::make_unique<SerialDevice>(kSerialPath, sys)), "");
        bus.Out(888, row.before);

        if (row.failingRequest != 0) {
            sys.failNextIoctl(row.failingRequest, EIO);
        } else {
            // The device's contact thread, waiting on the file, keeps it open: the kernel's
            // hang-up comes when that wait ends, at the device's close.
            replaceWithNull(sys.lastOpened());
        }
        if (row.byWrite) {
            bus.Out(888, row.after);
        } else {
            for (int i = 0; i < 2000 && !bus.simulated(0); ++i) {
                bus.checkDevices();
                ::usleep(1000);
            }
        }

        EXPECT_NE(reported.find(kSerialPath), std::string::npos) << reported;
        EXPECT_TRUE(bus.simulated(0));
        EXPECT_EQ(sys.openDescriptors(), 0);
        EXPECT_EQ(keyAndPtt(), 0);
    }
}

struct Crash {
    void (*die)();
    const char* why;
};

const Crash kCrashes[] = {
    {[] { ::abort(); }, "abort"},
    {[] { ::raise(SIGKILL); }, "SIGKILL: only the kernel's hang-up on close is left"},
};

TEST_F(SerialGuest, AProgramThatDiesWhileKeyedDropsTheLines) {
    for (const Crash& row : kCrashes) {
        SCOPED_TRACE(row.why);
        const ChildResult child = runInChild([&row] {
            installFatalReleaseHandlers();
            SerialDevice device(kSerialPath, realSyscalls(), &EmergencyRelease::process());
            if (!device.open().ok || !device.writeData(3).ok)
                return std::string("no port");
            row.die();
            return std::string("still alive");
        });
        ASSERT_TRUE(WIFSIGNALED(child.status)) << child.output;
        EXPECT_EQ(keyAndPtt(), 0);
    }
}

}  // namespace
}  // namespace vadazu::guest

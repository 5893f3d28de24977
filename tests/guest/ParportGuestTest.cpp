// The parallel-port device on Linux's own parport_pc and ppdev drivers, driving QEMU's LPT at
// 0x378. Each check reads the port's registers straight from the I/O ports as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "engine/PortBus.h"
#include "platform/EmergencyRelease.h"
#include "platform/ParportDevice.h"
#include "tests/guest/GuestHardware.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::guest {
namespace {

using ParportGuest = GuestTest;

// Another program's hold on the port: a descriptor of its own, claimed, exclusively or not.
class OtherClaim {
  public:
    explicit OtherClaim(bool exclusive) {
        fd_ = ::open(kParportPath, O_RDWR | O_CLOEXEC);
        if (fd_ < 0)
            return;
        if (exclusive && ::ioctl(fd_, PPEXCL) != 0)
            return;
        claimed_ = ::ioctl(fd_, PPCLAIM) == 0;
    }
    ~OtherClaim() {
        if (claimed_)
            ::ioctl(fd_, PPRELEASE);
        if (fd_ >= 0)
            ::close(fd_);
    }
    OtherClaim(const OtherClaim&) = delete;
    OtherClaim& operator=(const OtherClaim&) = delete;
    bool claimed() const { return claimed_; }

  private:
    int fd_ = -1;
    bool claimed_ = false;
};

// Nobody holds the port: an exclusive claim of our own gets it at once.
bool portIsFree() {
    return OtherClaim(true).claimed();
}

TEST_F(ParportGuest, ClaimsThePortExclusivelyAndReleasesItOnClose) {
    ProbeSyscalls sys;
    {
        ParportDevice device(kParportPath, sys);
        ASSERT_TRUE(device.open().ok);
        EXPECT_TRUE(device.exclusive());
        EXPECT_FALSE(OtherClaim(false).claimed()) << "another program got the port while open";
        EXPECT_EQ(readPort(kLptData), 0) << "opening leaves the lines open";

        ASSERT_TRUE(device.writeData(3).ok);
        device.close();
        EXPECT_FALSE(device.isOpen());
        EXPECT_EQ(readPort(kLptData), 0) << "closing opens the lines before letting go";
        EXPECT_TRUE(portIsFree());
        device.close();  // a second close is harmless
    }
    EXPECT_EQ(sys.openDescriptors(), 0);
}

TEST_F(ParportGuest, TheDestructorReleasesAKeyedPort) {
    {
        ParportDevice device(kParportPath);
        ASSERT_TRUE(device.open().ok);
        ASSERT_TRUE(device.writeData(3).ok);
    }
    EXPECT_EQ(readPort(kLptData), 0);
    EXPECT_TRUE(portIsFree());
}

struct WrittenValue {
    std::uint8_t value;
    const char* why;
};

// In this order the key writes of the player (the read-back with bit 0 flipped) follow the
// values they are built on.
const WrittenValue kWrittenValues[] = {
    {192, "start-up"},
    {193, "key-down of the player on the start-up value"},
    {192, "its key-up"},
    {2, "transmitter on"},
    {3, "key down by the paddle, and the player's key-down on 2"},
    {2, "the player's key-up on 3"},
    {0, "all lines off"},
    {1, "the player's key-down on 0 (transmitter off by hand)"},
    {0, "its key-up"},
};

TEST_F(ParportGuest, EveryValueTheKeyerWritesIsOnTheLinesAndReadsBack) {
    ParportDevice device(kParportPath);
    ASSERT_TRUE(device.open().ok);
    for (const WrittenValue& row : kWrittenValues) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(device.writeData(row.value).ok);
        std::uint8_t back = 0xAA;
        ASSERT_TRUE(device.readData(back).ok);
        EXPECT_EQ(back, row.value) << "read back through the driver";
        EXPECT_EQ(readPort(kLptData), row.value) << "on the port's data lines";
    }
}

TEST_F(ParportGuest, ThePlayersKeyWritesThroughThePortBus) {
    // Inp and Out as the pattern player uses them: read back, flip the key bit, write.
    VirtualClock clock;
    PortBus bus(clock, nullptr);
    ASSERT_EQ(bus.bind(0, std::make_unique<ParportDevice>(kParportPath)), "");
    for (const std::int16_t start : {std::int16_t{192}, std::int16_t{2}, std::int16_t{0}}) {
        SCOPED_TRACE(start);
        bus.Out(888, start);
        const auto down = static_cast<std::int16_t>(bus.Inp(888) ^ 1);
        bus.Out(888, down);
        EXPECT_EQ(readPort(kLptData), down);
        bus.Out(888, static_cast<std::int16_t>(bus.Inp(888) ^ 1));
        EXPECT_EQ(readPort(kLptData), start);
    }
    EXPECT_FALSE(bus.simulated(0));
    bus.closeAll();
    EXPECT_EQ(readPort(kLptData), 0);
    EXPECT_TRUE(portIsFree());
}

TEST_F(ParportGuest, EveryByteReachesTheDataLinesUnchanged) {
    // The player keeps bits 1 to 7 of whatever it reads back, so no bit may be lost.
    ParportDevice device(kParportPath);
    ASSERT_TRUE(device.open().ok);
    for (int v = 0; v < 256; ++v) {
        const auto value = static_cast<std::uint8_t>(v);
        ASSERT_TRUE(device.writeData(value).ok);
        std::uint8_t back = 0;
        ASSERT_TRUE(device.readData(back).ok);
        ASSERT_EQ(back, value);
        ASSERT_EQ(readPort(kLptData), value);
    }
}

// The printer driver lp, loaded for as long as it lives. It registers on every port without
// claiming it, so an exclusive claim is refused and the device has to share the port.
class PrinterDriver {
  public:
    PrinterDriver() {
        const int fd = ::open("/run/guest-modules/lp.ko", O_RDONLY | O_CLOEXEC);
        loaded_ = fd >= 0 && ::syscall(SYS_finit_module, fd, "", 0) == 0;
        error_ = errno;
        if (fd >= 0)
            ::close(fd);
    }
    ~PrinterDriver() { unload(); }
    PrinterDriver(const PrinterDriver&) = delete;
    PrinterDriver& operator=(const PrinterDriver&) = delete;
    bool loaded() const { return loaded_; }
    int error() const { return error_; }
    bool unload() {
        if (loaded_ && ::syscall(SYS_delete_module, "lp", O_NONBLOCK) == 0)
            loaded_ = false;
        return !loaded_;
    }

  private:
    bool loaded_ = false;
    int error_ = 0;
};

TEST_F(ParportGuest, SharesThePortWithAPrinterDriverThatIsNotPrinting) {
    PrinterDriver lp;
    ASSERT_TRUE(lp.loaded()) << "cannot load lp: " << std::strerror(lp.error());
    ProbeSyscalls sys;
    {
        ParportDevice device(kParportPath, sys);
        const DeviceResult opened = device.open();
        ASSERT_TRUE(opened.ok) << opened.message;
        EXPECT_FALSE(device.exclusive());
        for (const WrittenValue& row : kWrittenValues) {
            SCOPED_TRACE(row.why);
            ASSERT_TRUE(device.writeData(row.value).ok);
            EXPECT_EQ(readPort(kLptData), row.value);
        }
        ASSERT_TRUE(device.writeData(3).ok);
    }
    EXPECT_EQ(readPort(kLptData), 0);
    EXPECT_EQ(sys.openDescriptors(), 0);
    // The tests after this one claim the port exclusively.
    ASSERT_TRUE(lp.unload()) << "cannot unload lp";
}

TEST_F(ParportGuest, TheStatusIsTheRegisterWithoutItsThreeUnwiredBits) {
    // The emulator's status lines are fixed (0xd8); the paddle contacts themselves are covered
    // by the tests of the device on a fake.
    ParportDevice device(kParportPath);
    ASSERT_TRUE(device.open().ok);
    std::uint8_t status = 0;
    ASSERT_TRUE(device.readStatus(status).ok);
    EXPECT_EQ(status, readPort(kLptStatus) & 0xF8);
}

struct OpenFailure {
    const char* path;
    int otherClaim;  // -1 none, 0 shared, 1 exclusive
    const char* why;
};

const OpenFailure kOpenFailures[] = {
    {"/dev/parport7", -1, "no such port"},
    {"/dev/null", -1, "not a parallel port: the claim ioctl fails"},
    {kParportPath, 1, "another program holds the port exclusively"},
    {kParportPath, 0, "another program holds the port, shared"},
};

TEST_F(ParportGuest, AnOpenThatFailsSaysWhyAndLeavesNothingOpen) {
    for (const OpenFailure& row : kOpenFailures) {
        SCOPED_TRACE(row.why);
        ProbeSyscalls sys;
        {
            std::unique_ptr<OtherClaim> other;
            if (row.otherClaim >= 0) {
                other = std::make_unique<OtherClaim>(row.otherClaim == 1);
                ASSERT_TRUE(other->claimed());
            }
            ParportDevice device(row.path, sys);
            // A shared claim would wait for the holder; the device must not.
            const DeviceResult r = device.open();
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.message.find(row.path), std::string::npos) << r.message;
            EXPECT_FALSE(device.isOpen());
            EXPECT_EQ(sys.openDescriptors(), 0) << "a descriptor was left open";
        }
        EXPECT_TRUE(portIsFree());
    }
}

TEST_F(ParportGuest, APortOnlyRootMayUseNamesTheGroupToFix) {
    // devtmpfs without udev leaves the node root:root 0600, as on a system missing its rule.
    const ChildResult child = runInChild([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("setuid failed");
        ParportDevice device(kParportPath);
        const DeviceResult r = device.open();
        return r.ok ? std::string("opened") : r.message;
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_NE(child.output.find(kParportPath), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("group"), std::string::npos) << child.output;
    EXPECT_TRUE(portIsFree());
}

struct LostDevice {
    unsigned long failingRequest;  // 0: the descriptor itself is taken away
    bool byWrite;                  // the failure shows in Out (else in Inp)
    int inpAddress;
    const char* why;
};

const LostDevice kLostDevices[] = {
    {PPWDATA, true, 0, "a key write fails"},
    {PPRDATA, false, 888, "the read-back fails"},
    {PPRSTATUS, false, 889, "the paddle poll fails"},
    {0, true, 0, "the file is closed under the device, then a write"},
    {0, false, 889, "the file is closed under the device, then a poll"},
};

TEST_F(ParportGuest, ADeviceLostInUseIsReportedReleasedAndReplacedBySimulation) {
    for (const LostDevice& row : kLostDevices) {
        SCOPED_TRACE(row.why);
        ProbeSyscalls sys;
        VirtualClock clock;
        PortBus bus(clock, nullptr);
        std::string reported;
        int reportedPort = -1;
        bus.setFailureHandler([&](int port, const std::string& message) {
            reportedPort = port;
            reported = message;
        });
        ASSERT_EQ(bus.bind(0, std::make_unique<ParportDevice>(kParportPath, sys)), "");
        bus.Out(888, 2);
        ASSERT_EQ(readPort(kLptData), 2);

        if (row.failingRequest != 0) {
            sys.failNextIoctl(row.failingRequest, ENODEV);
        } else {
            replaceWithNull(sys.lastOpened());
        }
        if (row.byWrite) {
            bus.Out(888, 3);
        } else {
            bus.Inp(row.inpAddress);
        }

        EXPECT_EQ(reportedPort, 0);
        EXPECT_NE(reported.find(kParportPath), std::string::npos) << reported;
        EXPECT_TRUE(bus.simulated(0));
        EXPECT_EQ(sys.openDescriptors(), 0);
        EXPECT_TRUE(portIsFree()) << "the claim outlived the failure";
        if (row.failingRequest != 0) {
            // The descriptor still worked, so the release opened the lines.
            EXPECT_EQ(readPort(kLptData), 0);
        }
    }
}

struct Crash {
    void (*die)();
    int signal;
    const char* why;
};

const Crash kCrashes[] = {
    {[] { ::abort(); }, SIGABRT, "abort"},
    {[] { std::terminate(); }, SIGABRT, "std::terminate"},
    {[] { ::raise(SIGSEGV); }, SIGSEGV, "a segmentation fault"},
};

TEST_F(ParportGuest, AProgramThatCrashesWhileKeyedOpensTheLines) {
    for (const Crash& row : kCrashes) {
        SCOPED_TRACE(row.why);
        const ChildResult child = runInChild([&row] {
            installFatalReleaseHandlers();
            ParportDevice device(kParportPath, realSyscalls(), &EmergencyRelease::process());
            if (!device.open().ok || !device.writeData(3).ok)
                return std::string("no port");
            row.die();
            return std::string("still alive");
        });
        ASSERT_TRUE(WIFSIGNALED(child.status)) << child.output;
        EXPECT_EQ(WTERMSIG(child.status), row.signal);
        EXPECT_EQ(readPort(kLptData), 0);
        EXPECT_TRUE(portIsFree());
    }
}

}  // namespace
}  // namespace vadazu::guest

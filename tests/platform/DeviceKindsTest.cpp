// The one table of device kinds: the names the settings file uses, the release the registry
// replays, and the example a message gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DeviceKinds.h"
#include "platform/EmergencyRelease.h"
#include "platform/ParportDevice.h"
#include "platform/PortDevices.h"
#include "platform/SerialDevice.h"
#include "tests/platform/FakeSyscalls.h"

namespace vadazu {
namespace {

struct NameCase {
    const char* name;
    const DeviceKind* kind;  // null: no port device kind
    const char* why;
};

constexpr DeviceKind kParport = DeviceKind::Parport;
constexpr DeviceKind kSerial = DeviceKind::Serial;

TEST(DeviceKinds, TheSettingsFileNamesTheTwoPortKindsAndNothingElse) {
    const NameCase cases[] = {
        {"parport", &kParport, "ppdev"},
        {"serial", &kSerial, "modem lines"},
        {"sim", nullptr, "the simulated port is the engine's, no device file"},
        {"", nullptr, "an empty kind"},
        {"pcspeaker", nullptr, "a side-tone output, not a port device"},
        {"Serial", nullptr, "the caller lowers the name first"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.why);
        const DeviceKindRow* row = portDeviceKind(c.name);
        ASSERT_EQ(row != nullptr, c.kind != nullptr) << c.name;
        if (row) {
            EXPECT_EQ(row->kind, *c.kind);
            EXPECT_EQ(&deviceKindRow(*c.kind), row);
        }
    }
}

// The example a message gives is itself a device of the kind that was meant.
TEST(DeviceKinds, ANameWithoutADeviceFileIsToldItsOwnKindsExample) {
    test::FakeSyscalls sys;
    for (const DeviceKind kind : {DeviceKind::Parport, DeviceKind::Serial}) {
        const DeviceKindRow& row = deviceKindRow(kind);
        SCOPED_TRACE(std::string(row.name));
        const DeviceResult r =
            makePortDevice(std::string(row.name) + ":", nullptr, sys, nullptr)->open();
        EXPECT_NE(r.message.find("write it as " + std::string(row.example) + "."),
                  std::string::npos)
            << r.message;
        const auto device = makePortDevice(std::string(row.example), nullptr, sys, nullptr);
        if (kind == DeviceKind::Parport)
            EXPECT_TRUE(dynamic_cast<ParportDevice*>(device.get()));
        else
            EXPECT_TRUE(dynamic_cast<SerialDevice*>(device.get()));
    }
}

// A kind with key or PTT lines has a release, and the registry replays that one.
TEST(DeviceKinds, TheRegistryReleasesEachKindByItsRow) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int fd = pipeFds[0];
    for (const DeviceKind kind : {DeviceKind::Parport, DeviceKind::Serial, DeviceKind::PcSpeaker}) {
        const DeviceKindRow& row = deviceKindRow(kind);
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_EQ(row.release != nullptr, kind != DeviceKind::PcSpeaker);
        const int expected = row.release ? row.release(fd) : 0;
        // A pipe is no device: both real releases fail on it, the same way each time.
        EXPECT_EQ(expected == 0, kind == DeviceKind::PcSpeaker);
        EXPECT_EQ(EmergencyRelease::releaseDevice(fd, EmergencyRelease::kindOf(kind)), expected);
    }
    EXPECT_EQ(EmergencyRelease::kindOf(DeviceKind::Parport), EmergencyRelease::Kind::ParportData);
    EXPECT_EQ(EmergencyRelease::kindOf(DeviceKind::Serial), EmergencyRelease::Kind::SerialLines);
    EXPECT_EQ(EmergencyRelease::releaseDevice(fd, EmergencyRelease::Kind::None), 0);
    // A slot's number is shared with the guardian: a damaged one releases nothing, and reads
    // nothing beyond the table.
    for (const int damaged : {-7, 4, 99})
        EXPECT_EQ(EmergencyRelease::releaseDevice(fd, static_cast<EmergencyRelease::Kind>(damaged)),
                  0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace vadazu

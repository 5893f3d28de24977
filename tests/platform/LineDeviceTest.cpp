// The life both kinds of real port share: what the emergency release (and through it the
// guardian) is told as a device opens, closes and opens again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ParportDevice.h"
#include "platform/SerialDevice.h"
#include "tests/platform/FakeSyscalls.h"

namespace vadazu::test {
namespace {

// What the registry handed on, as a guardian would take it: (slot, descriptor).
std::vector<std::pair<int, int>> handedOn;
void takeCopy(int slot, int fd) noexcept {
    handedOn.emplace_back(slot, fd);
}

struct LifeCase {
    const char* name;
    FakeSyscalls::Kind node;
    bool sharedWithAPrinterDriver;
    EmergencyRelease::Kind release;
    unsigned long query;  // a call that works on the open descriptor
};

class LineDeviceLife : public ::testing::TestWithParam<LifeCase> {
  protected:
    LineDeviceLife() {
        handedOn.clear();
        registry.setAddHook(&takeCopy);
        const LifeCase& c = GetParam();
        sys.addNode("/dev/node", c.node);
        sys.refuseExclusive = c.sharedWithAPrinterDriver;
        if (c.node == FakeSyscalls::Kind::Parport)
            device = std::make_unique<ParportDevice>("/dev/node", sys, &registry);
        else
            device = std::make_unique<SerialDevice>("/dev/node", sys, &registry);
    }
    // The descriptor handed on last is the device's open one, registered as its kind.
    void expectHandedOnIsOpen() {
        ASSERT_FALSE(handedOn.empty());
        const auto [slot, fd] = handedOn.back();
        EXPECT_EQ(registry.kind(slot), GetParam().release);
        int answer = 0;
        EXPECT_EQ(sys.ioctl(fd, GetParam().query, &answer), 0) << "descriptor " << fd;
    }
    FakeSyscalls sys;
    EmergencyRelease registry;
    std::unique_ptr<LineDevice> device;
};

TEST_P(LineDeviceLife, EveryOpenRegistersTheDescriptorItEndsWithAndEveryCloseTakesItOut) {
    ASSERT_TRUE(device->open().ok);
    EXPECT_EQ(registry.registered(), 1);
    ASSERT_EQ(handedOn.size(), 1u);
    expectHandedOnIsOpen();
    // Open already: nothing new.
    ASSERT_TRUE(device->open().ok);
    EXPECT_EQ(handedOn.size(), 1u);

    // Closed: taken out, and the guardian told to let its copy go.
    device->close();
    EXPECT_EQ(registry.registered(), 0);
    EXPECT_EQ(registry.kind(handedOn.front().first), EmergencyRelease::Kind::None);
    ASSERT_EQ(handedOn.size(), 2u);
    EXPECT_EQ(handedOn[1], std::make_pair(handedOn[0].first, -1));

    // Opened again (on a new descriptor): registered and handed on again.
    ASSERT_TRUE(device->open().ok);
    EXPECT_EQ(registry.registered(), 1);
    ASSERT_EQ(handedOn.size(), 3u);
    EXPECT_NE(handedOn[2].second, handedOn[0].second);
    expectHandedOnIsOpen();
    device.reset();
    EXPECT_EQ(registry.registered(), 0);
    EXPECT_EQ(sys.openCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LineDeviceLife,
    ::testing::Values(LifeCase{"Serial", FakeSyscalls::Kind::Serial, false,
                               EmergencyRelease::Kind::SerialLines, TIOCMGET},
                      LifeCase{"Parport", FakeSyscalls::Kind::Parport, false,
                               EmergencyRelease::Kind::ParportData, PPRDATA},
                      // The descriptor changes on the way in: the second one is registered.
                      LifeCase{"SharedParport", FakeSyscalls::Kind::Parport, true,
                               EmergencyRelease::Kind::ParportData, PPRDATA}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vadazu::test

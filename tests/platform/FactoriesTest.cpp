/*
 * Checks how text from the settings becomes a device: makePortDevice() yields a port device and
 * makeToneOutput() a side-tone output, and neither gives back null for a name it cannot use. An
 * unusable port name shows up as a failed open(), an unusable tone name as the silent "off"
 * output, in most cases with a message. The TrackedPort tests cover the wrapper that passes calls
 * through to a device and keeps its last byte in the EmergencyRelease registry. FakeSyscalls plays
 * the kernel throughout; devices keep using it after they are built, so each test declares it, and
 * the registry, ahead of them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "engine/PortBus.h"
#include "platform/DeviceMessages.h"
#include "platform/ParportDevice.h"
#include "platform/PcSpeakerTone.h"
#include "platform/PortDevices.h"
#include "platform/SerialDevice.h"
#include "platform/ToneOutputs.h"
#include "platform/TrackedPort.h"
#include "tests/platform/FakeSyscalls.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::test {
namespace {

// One failed open and the fragments its message must hold. An empty group means no node exists at
// the path, so the owner lookup finds nothing.
struct MessageCase {
    DeviceKind kind;
    int error;
    std::string group;  // owning the node
    std::vector<std::string> says;
};

class OpenFailureMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(OpenFailureMessage, NamesTheDeviceTheCauseAndTheFix) {
    const MessageCase& c = GetParam();
    FakeSyscalls sys;
    const std::string path = "/dev/node";
    // Only a node that was added has an owner for groupOwning() to return. With serial, EACCES and
    // no group, the message has to fall back on dialout.
    if (!c.group.empty())
        sys.addNode(path, FakeSyscalls::Kind::File, c.group);
    const std::string m = openFailureMessage(c.kind, path, c.error, sys);
    EXPECT_NE(m.find(path), std::string::npos) << m;
    EXPECT_NE(m.find(errorText(c.error)), std::string::npos) << m;
    for (const std::string& part : c.says)
        EXPECT_NE(m.find(part), std::string::npos) << m;
}

// The node's own group is not what the message advises when that group is root: this case expects
// a udev rule and group lp instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureMessage,
    ::testing::Values(
        MessageCase{DeviceKind::Parport, EACCES, "lp", {"parallel port", "group lp", "adduser"}},
        // The group the node really has wins over the usual one.
        MessageCase{DeviceKind::Serial, EACCES, "uucp", {"serial port", "group uucp"}},
        MessageCase{DeviceKind::Serial, EACCES, "", {"group dialout"}},
        MessageCase{DeviceKind::PcSpeaker, EPERM, "input", {"PC speaker", "group input"}},
        MessageCase{DeviceKind::Parport, EACCES, "root", {"udev rule", "group lp", "never"}},
        MessageCase{DeviceKind::Parport, ENOENT, "", {"not present", "modprobe parport_pc"}},
        MessageCase{DeviceKind::Serial, ENOENT, "", {"not present", "plug the adapter in"}},
        MessageCase{DeviceKind::Serial, EBUSY, "", {"in use by another program"}},
        MessageCase{DeviceKind::Serial, ENXIO, "", {"No hardware answers"}},
        MessageCase{DeviceKind::Serial, ELOOP, "", {"Check the device"}}));

TEST(LostDeviceMessage, SaysWhatStoppedAndWhy) {
    const std::string m = lostDeviceMessage(DeviceKind::Serial, "/dev/ttyUSB1", EIO);
    // rfind() with position 0 can match only at the very start, so this tests how the sentence
    // begins, not merely that the words occur.
    EXPECT_EQ(m.rfind("The serial port /dev/ttyUSB1 stopped working (", 0), 0u) << m;
    EXPECT_NE(m.find("unplugged"), std::string::npos) << m;
}

// The name is the normalised form the device reports, and the path is compared only for parport
// and serial.
struct PortCase {
    std::string deviceName;
    std::string kind;  // "sim", "parport", "serial" or "unknown"
    std::string name;
    std::string path;
};

class PortFactory : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortFactory, BuildsTheDeviceTheSettingsName) {
    const PortCase& c = GetParam();
    FakeSyscalls sys;
    auto device = makePortDevice(c.deviceName, nullptr, sys, nullptr);
    ASSERT_TRUE(device);
    // The name comes back lowered and trimmed, the path kept as written: "PARPORT: /dev/parport0"
    // reports "parport:/dev/parport0".
    EXPECT_EQ(device->name(), c.name);
    EXPECT_EQ(device->simulated(), c.kind == "sim");
    if (c.kind == "parport") {
        auto* p = dynamic_cast<ParportDevice*>(device.get());
        // The cast gives null for any other device type, so the test must stop here before path()
        // is called through it.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->path(), c.path);
    }
    if (c.kind == "serial") {
        auto* s = dynamic_cast<SerialDevice*>(device.get());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->path(), c.path);
    }
    if (c.kind == "unknown") {
        // Even a name of no known kind builds a device; the complaint comes from open(), which
        // must quote the name and make no system call.
        const DeviceResult r = device->open();
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.message.find("\"" + c.name + "\""), std::string::npos) << r.message;
        EXPECT_TRUE(sys.log.empty());
    }
    EXPECT_TRUE(sys.log.empty()) << "a device is opened only when bound";
    // Only the simulated port tells of its contacts before it is bound and listened to.
    EXPECT_EQ(device->contactsPolled(), c.kind != "sim");
}

// The program binds every device tracked: the paddle's wake reaches the device behind.
TEST(TrackedPort, PassesTheContactWakeToItsDevice) {
    FakeSyscalls sys;
    sys.addNode("/dev/ttyUSB0", FakeSyscalls::Kind::Serial);
    EmergencyRelease registry;
    TrackedPort sim(std::make_unique<SimPort>(nullptr), 0, registry);
    EXPECT_FALSE(sim.contactsPolled());
    TrackedPort serial(std::make_unique<SerialDevice>("/dev/ttyUSB0", sys), 1, registry);
    ASSERT_TRUE(serial.open().ok);
    EXPECT_TRUE(serial.contactsPolled());
    // The fake can wait for modem-status changes by default, so listening on the opened port ends
    // the polling. The parallel port below stays polled even after listen().
    serial.listen([] {});
    EXPECT_FALSE(serial.contactsPolled());
    serial.close();
    TrackedPort parport(std::make_unique<ParportDevice>("/dev/parport0", sys), 2, registry);
    parport.listen([] {});
    EXPECT_TRUE(parport.contactsPolled());
}

// ... and so does the time of the next key edge, so that a serial writer is awake for it.
TEST(TrackedPort, PassesTheEdgeDueToItsDevice) {
    struct Told : SimPort {
        Told() : SimPort(nullptr) {}
        void edgeDue(std::int64_t inUs) override { told.push_back(inUs); }
        std::vector<std::int64_t> told;
    };
    EmergencyRelease registry;
    auto owned = std::make_unique<Told>();
    // The reference is taken before the pointer is moved away. The object itself stays where it is
    // on the heap, so it remains valid as long as tracked lives.
    Told& device = *owned;
    TrackedPort tracked(std::move(owned), 0, registry);
    tracked.edgeDue(1500);
    EXPECT_EQ(device.told, std::vector<std::int64_t>{1500});
}

// The simulated port the bus puts in place of a device that cannot open or is lost while
// keying is tracked too: a fatal path or the guardian still releases it in the keying record.
TEST(TrackedPort, TheSimulatedPortInPlaceOfAFailedDeviceIsTrackedToo) {
    FakeSyscalls sys;
    sys.addNode("/dev/ttyUSB0", FakeSyscalls::Kind::Serial);
    EmergencyRelease registry;
    VirtualClock clock;
    PortBus bus(clock, nullptr);
    bus.setFallback(trackedSimulatedPort(nullptr, registry));
    const auto serial = [&](const char* path, int port) {
        return std::make_unique<TrackedPort>(std::make_unique<SerialDevice>(path, sys, &registry),
                                             port, registry);
    };
    // No node was added for ttyUSB1, so its open fails with ENOENT. bind() returns the message and
    // port 1 carries on with the fallback; an empty string means success.
    EXPECT_NE(bus.bind(1, serial("/dev/ttyUSB1", 1)), "");  // missing
    ASSERT_EQ(bus.bind(0, serial("/dev/ttyUSB0", 0)), "");
    bus.Out(888, 3);
    sys.setFailing({{"TIOCMSET", EIO}});  // unplugged with the key down: dropping PTT fails
    bus.Out(888, 1);
    ASSERT_TRUE(bus.simulated(0));
    // The byte whose write failed is not lost: 3 went to the serial port, 1 hit EIO, and the
    // replacement took over with 1.
    EXPECT_EQ(registry.value(0), 1);
    bus.Out(632, 3);
    EXPECT_EQ(registry.value(1), 3);

    int record[2];
    ASSERT_EQ(::pipe(record), 0);
    registry.setRecord(record[1], 0);
    registry.freezeAndRelease();
    char text[128] = {};
    // The release has already written its text, so one read is enough. The write end is still
    // open, so an empty pipe would block here. One byte is held back to keep the text terminated.
    ASSERT_GT(::read(record[0], text, sizeof text - 1), 0);
    EXPECT_NE(std::string(text).find(" 888 0\n"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find(" 632 0\n"), std::string::npos) << text;
    // Frozen: nothing closes a line again, simulated or not.
    bus.Out(888, 3);
    // The port still reads 1, its byte from before the freeze, which shows that the 3 was not
    // taken.
    EXPECT_EQ(bus.Inp(888), 1);
    ::close(record[0]);
    ::close(record[1]);
}

// A bare path, an unlisted prefix and a prefix without a path all count as unknown, while an empty
// name means the simulated port.
INSTANTIATE_TEST_SUITE_P(
    Names, PortFactory,
    ::testing::Values(
        PortCase{"sim", "sim", "sim", ""}, PortCase{"", "sim", "sim", ""},
        PortCase{" SIM ", "sim", "sim", ""},
        PortCase{"parport:/dev/parport1", "parport", "parport:/dev/parport1", "/dev/parport1"},
        PortCase{"PARPORT: /dev/parport0", "parport", "parport:/dev/parport0", "/dev/parport0"},
        PortCase{"serial:/dev/ttyUSB0", "serial", "serial:/dev/ttyUSB0", "/dev/ttyUSB0"},
        PortCase{"Serial:/dev/ttyS0", "serial", "serial:/dev/ttyS0", "/dev/ttyS0"},
        PortCase{"lpt1", "unknown", "lpt1", ""},
        PortCase{"/dev/parport0", "unknown", "/dev/parport0", ""},
        PortCase{"usb:/dev/ttyACM0", "unknown", "usb:/dev/ttyACM0", ""},
        PortCase{"serial:", "unknown", "serial:", ""}));

// This plain test can share the suite's name because the parameterised cases run under the prefix
// Names/.
TEST(PortFactory, AnUnknownNameExplainsWhatToWrite) {
    FakeSyscalls sys;
    const DeviceResult r = makePortDevice("lpt1", nullptr, sys, nullptr)->open();
    EXPECT_NE(r.message.find("sim, parport:/dev/parportN or serial:/dev/ttyXXX"), std::string::npos)
        << r.message;
    const DeviceResult empty = makePortDevice("parport:", nullptr, sys, nullptr)->open();
    EXPECT_NE(empty.message.find("parport:/dev/parport0"), std::string::npos) << empty.message;
}

// No sound server answers here, so the sound card fails the same way on every machine.
struct ToneFactory : ::testing::Test {
    // The final 1 replaces a value already in the environment. The constructor runs before each
    // test body, so the variable is set before an output is made.
    ToneFactory() { ::setenv("PULSE_SERVER", "unix:/nonexistent/vadazu-test-socket", 1); }
    ~ToneFactory() override { ::unsetenv("PULSE_SERVER"); }
    FakeSyscalls sys;
    // Both entries are needed: the directory lists the bare file name, and the node makes the full
    // path open.
    void addSpeaker() {
        sys.directories["/dev/input/by-path"] = {"platform-pcspkr-event-spkr"};
        sys.addNode("/dev/input/by-path/platform-pcspkr-event-spkr", FakeSyscalls::Kind::Speaker,
                    "input");
    }
};

TEST_F(ToneFactory, OffIsSilentWithoutAMessage) {
    for (const char* name : {"off", "OFF", " Off "}) {
        // Starting with text in the string proves that the factory clears it rather than leaving
        // it untouched.
        std::string message = "stale";
        auto out = makeToneOutput(name, message, sys);
        EXPECT_EQ(out->name(), "off");
        EXPECT_EQ(message, "");
    }
}

TEST_F(ToneFactory, AnUnknownNameIsSilentWithAMessage) {
    std::string message;
    auto out = makeToneOutput("beeper", message, sys);
    EXPECT_EQ(out->name(), "off");
    EXPECT_NE(message.find("\"beeper\""), std::string::npos) << message;
    EXPECT_NE(message.find("soundcard, pcspeaker, off or auto"), std::string::npos) << message;
}

TEST_F(ToneFactory, SoundCardThatFailsIsSilentWithAMessage) {
    addSpeaker();  // not used: the operator asked for the sound card
    std::string message;
    auto out = makeToneOutput("soundcard", message, sys);
    EXPECT_EQ(out->name(), "off");
    EXPECT_NE(message.find("sound card"), std::string::npos) << message;
    EXPECT_NE(message.find("side tone is off"), std::string::npos) << message;
}

TEST_F(ToneFactory, AutoFallsBackToThePcSpeaker) {
    addSpeaker();
    for (const char* name : {"auto", ""}) {
        std::string message;
        auto out = makeToneOutput(name, message, sys);
        EXPECT_EQ(out->name(), "pcspeaker");
        // Falling back is not reported: the sound card failed, yet the operator has a working
        // tone.
        EXPECT_EQ(message, "");
    }
}

TEST_F(ToneFactory, AutoWithNothingSaysWhyForEachOutput) {
    std::string message;
    auto out = makeToneOutput("auto", message, sys);
    EXPECT_EQ(out->name(), "off");
    EXPECT_NE(message.find("sound card"), std::string::npos) << message;
    EXPECT_NE(message.find("modprobe pcspkr"), std::string::npos) << message;
}

TEST_F(ToneFactory, PcSpeakerNotAllowedNamesTheGroup) {
    addSpeaker();
    // The fake looks at openErrors before its nodes, so the open is refused although the node
    // exists, and the node still supplies the group input for the message.
    sys.openErrors["/dev/input/by-path/platform-pcspkr-event-spkr"] = EACCES;
    std::string message;
    auto out = makeToneOutput("pcspeaker", message, sys);
    EXPECT_EQ(out->name(), "off");
    EXPECT_NE(message.find("group input"), std::string::npos) << message;
    // openCount() counts descriptors not yet closed, so zero means the failed attempt left none
    // behind.
    EXPECT_EQ(sys.openCount(), 0);
}

}  // namespace
}  // namespace vadazu::test

/*
 * Runs PcSpeakerTone against FakeSyscalls, whose directories, device nodes and errors each test
 * sets up, so no real speaker is needed. The first four tests go through PcSpeakerTone::open,
 * which looks for a usable node and gives back either a tone or nothing plus a message for the
 * user. The last one hands the constructor a descriptor directly and compares the frequencies the
 * fake recorded. The count of open descriptors shows whether rejected candidates, and finally the
 * speaker itself, were closed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/PcSpeakerTone.h"
#include "tests/platform/FakeSyscalls.h"

namespace vadazu::test {
namespace {

TEST(PcSpeakerTone, PrefersTheSpeakersStableName) {
    FakeSyscalls sys;
    sys.directories["/dev/input/by-path"] = {"pci-0000:00:14.0-usb-0:1:1.0-event-kbd",
                                             "platform-pcspkr-event-spkr"};
    sys.directories["/dev/input"] = {"event0", "event1", "mice"};
    // Only the by-path name gets a node; event0 and event1 are listed without one.
    sys.addNode("/dev/input/by-path/platform-pcspkr-event-spkr", FakeSyscalls::Kind::Speaker);
    std::string message;
    auto tone = PcSpeakerTone::open(message, sys);
    ASSERT_TRUE(tone) << message;
    EXPECT_EQ(tone->path(), "/dev/input/by-path/platform-pcspkr-event-spkr");
    EXPECT_EQ(sys.openCount(), 1);
}

TEST(PcSpeakerTone, FindsTheSpeakerAmongTheEventDevices) {
    FakeSyscalls sys;
    // event2 is listed before event1 and both are speakers, so expecting event1 shows that the
    // listing's order does not decide.
    sys.directories["/dev/input"] = {"mice", "event2", "event0", "event1"};
    sys.addNode("/dev/input/event0", FakeSyscalls::Kind::NotADevice);  // a keyboard
    sys.addNode("/dev/input/event1", FakeSyscalls::Kind::Speaker);
    sys.addNode("/dev/input/event2", FakeSyscalls::Kind::Speaker);
    std::string message;
    auto tone = PcSpeakerTone::open(message, sys);
    ASSERT_TRUE(tone) << message;
    EXPECT_EQ(tone->path(), "/dev/input/event1");
    EXPECT_EQ(sys.openCount(), 1);  // the keyboard was closed again
}

TEST(PcSpeakerTone, ADeviceWithoutTonesIsNoSpeaker) {
    FakeSyscalls sys;
    sys.directories["/dev/input"] = {"event0"};
    sys.addNode("/dev/input/event0", FakeSyscalls::Kind::Speaker);
    // The node answers as a sound device, but its mask holds the click bit alone, without
    // SND_TONE.
    sys.speakerSoundBits = 1UL << SND_CLICK;
    std::string message;
    EXPECT_FALSE(PcSpeakerTone::open(message, sys));
    EXPECT_NE(message.find("modprobe pcspkr"), std::string::npos) << message;
    EXPECT_EQ(sys.openCount(), 0);
}

TEST(PcSpeakerTone, PermissionRefusedNamesTheGroup) {
    FakeSyscalls sys;
    sys.directories["/dev/input"] = {"event0", "event1"};
    sys.addNode("/dev/input/event0", FakeSyscalls::Kind::Speaker, "input");
    sys.addNode("/dev/input/event1", FakeSyscalls::Kind::Speaker, "input");
    sys.openErrors["/dev/input/event0"] = EACCES;
    sys.openErrors["/dev/input/event1"] = EACCES;
    std::string message;
    EXPECT_FALSE(PcSpeakerTone::open(message, sys));
    EXPECT_NE(message.find("/dev/input/event0"), std::string::npos) << message;
    EXPECT_NE(message.find("group input"), std::string::npos) << message;
}

TEST(PcSpeakerTone, SoundsWholeHertzAndNothingOutOfHearing) {
    FakeSyscalls sys;
    sys.addNode("/dev/input/event3", FakeSyscalls::Kind::Speaker);
    const int fd = sys.open("/dev/input/event3", O_WRONLY, 0);
    {
        PcSpeakerTone tone(sys, fd, "/dev/input/event3");
        // Both ends of the range are silent: 20 and 20000 give 0, while 19999 sounds. 700.6 is
        // rounded to 701, not cut to 700. The nine starts give nine entries, stop() adds a 0 and
        // the destructor another, eleven in all.
        for (double f : {700.0, 700.6, 20000.0, 40000.0, 0.0, -700.0, 20.0,
                         std::numeric_limits<double>::quiet_NaN(), 19999.0}) {
            tone.start(f);
        }
        tone.stop();
    }
    // The last 0 is the speaker silenced as the output closes.
    EXPECT_EQ(sys.tones, (std::vector<int>{700, 701, 0, 0, 0, 0, 0, 0, 19999, 0, 0}));
    EXPECT_EQ(sys.openCount(), 0);
}

}  // namespace
}  // namespace vadazu::test

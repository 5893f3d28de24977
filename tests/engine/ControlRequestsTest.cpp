// Every code of cwdaemon's request list is one vadazu knows; the three it has no use for are
// taken without a trace, and a code outside the list is logged.
#include <gtest/gtest.h>

#include "engine/ControlProtocol.h"
#include "tests/engine/Harness.h"

namespace vadazu::test {
namespace {

struct Rig {
    Harness h;
    std::vector<std::string> replies;
    std::vector<std::string> logs;
    ControlProtocol protocol{
        h.keyer, [this](const std::string&, const std::string& t) { replies.push_back(t); },
        [this](const std::string& line) { logs.push_back(line); }};
};

bool saysUnknown(const std::vector<std::string>& logs) {
    for (const std::string& line : logs) {
        if (line.find("unknown escape code") != std::string::npos)
            return true;
    }
    return false;
}

struct CodeCase {
    char code;
    bool known;
    const char* why;
};

TEST(ControlRequests, EveryCodeOfCwdaemonsListIsKnownAndNoOtherIs) {
    const CodeCase cases[] = {
        {'0', true, "reset"},
        {'1', false, "not in the list"},
        {'2', true, "speed"},
        {'3', true, "tone"},
        {'4', true, "abort"},
        {'5', true, "exit"},
        {'6', true, "word mode"},
        {'7', true, "weight"},
        {'8', true, "device"},
        {'9', true, "the obsolete network port"},
        {'a', true, "PTT"},
        {'b', true, "SSB way"},
        {'c', true, "tune"},
        {'d', true, "PTT lead"},
        {'e', true, "band switch"},
        {'f', true, "sound system"},
        {'g', true, "volume"},
        {'h', true, "reply"},
        {'i', false, "after the list"},
        {'B', false, "codes are told apart by case"},
        {'E', false, "codes are told apart by case"},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.why);
        Rig r;
        r.protocol.receive(std::string("\x1b") + c.code + "1", "A");
        EXPECT_EQ(saysUnknown(r.logs), !c.known) << c.code;
    }
}

// A logger sends them as a matter of course (tlf a band switch on every band change): they must
// neither key, nor change a value, nor fill the log.
TEST(ControlRequests, PortSsbWayAndBandSwitchDoNothingAndSayNothing) {
    for (const char* request : {"9 6790", "b1", "b0", "e1", "e9", "e"}) {
        SCOPED_TRACE(request);
        Rig r;
        const std::size_t writes = r.h.recorder.writes.size();
        r.protocol.receive(std::string("\x1b") + request, "A");
        r.h.runUntil(500 * kMs);
        EXPECT_TRUE(r.logs.empty());
        EXPECT_TRUE(r.replies.empty());
        EXPECT_EQ(r.h.recorder.writes.size(), writes);
        EXPECT_EQ(r.h.state().SpinButton1.Value(), 140);
        EXPECT_EQ(r.h.state().SpinButton2.Value(), 700);
        EXPECT_EQ(r.h.state().PttLeadMs, 0);
        EXPECT_TRUE(r.h.state().Text1Pri.empty());
    }
}

}  // namespace
}  // namespace vadazu::test

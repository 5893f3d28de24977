// Uredjaji Rucica in the running program: the keyboard paddle keys a real serial port (one that
// the preloaded serial shim fakes), Ctrl keys nothing there without it, and a bad value is told
// with the port's paddle in use. Runs alone (RUN_SERIAL): the bounds hold the keying thread's
// own scheduling.
#include <cstdlib>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

constexpr double kToleranceMs = 1.5;
constexpr const char* kFakeDevice = "/dev/ttyVADAZU0";

class PaddleInputTest : public ProgramTest {
  protected:
    // On LPT1 the serial port the shim fakes, with its key-line closings logged.
    void startOnSerial(const std::string& more) {
        LaunchOptions o;
        o.settings = writeSettings(settings(150) + "LPT1=serial:" + kFakeDevice + "\n" + more);
        o.env = {"LD_PRELOAD=" VADAZU_SERIAL_SHIM, std::string("VADAZU_SHIM_DEVICE=") + kFakeDevice,
                 "VADAZU_SHIM_LOG=" + shimLog().string()};
#ifdef VADAZU_PROGRAM_SANITIZED
        // The shim comes before the sanitizer's runtime.
        const char* asan = std::getenv("ASAN_OPTIONS");
        o.env.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0") +
                        (asan ? std::string(":") + asan : std::string()));
#endif
        ASSERT_NO_FATAL_FAILURE(start(o));
        ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
        EXPECT_EQ(program_->errors().find("simulated"), std::string::npos) << program_->errors();
    }
    std::filesystem::path shimLog() const {
        return dir_ / "key-downs.txt";
    }
    // Key-line closings the fake serial port saw.
    std::size_t closingsOnTheWire() const {
        const std::string log = std::filesystem::exists(shimLog()) ? readFile(shimLog()) : "";
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    void holdBothCtrl() {
        ASSERT_TRUE(xdotool(x_.display(), {"windowfocus", "--sync", std::to_string(window_),
                                           "keydown", "--delay", "0", "Control_L", "Control_R"}));
    }
    void releaseBothCtrl() {
        ASSERT_TRUE(xdotool(x_.display(), {"keyup", "--delay", "0", "Control_L", "Control_R"}));
    }
};

std::size_t keyDowns(const std::vector<RecordLine>& l, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t i = from; i < l.size(); ++i)
        n += (l[i].value & 1) ? 1 : 0;
    return n;
}

// Rucica=keyboard: both Ctrl keys squeezed key iambic B on the serial port: alternating
// elements, dot first, one unit apart, PTT held, each key-down on the wire.
TEST_F(PaddleInputTest, TheKeyboardPaddleKeysARealSerialPortInIambicB) {
    constexpr double kUnitMs = 50;  // speed 150
    ASSERT_NO_FATAL_FAILURE(startOnSerial("Rucica=keyboard\n[Tastovanje]\nTaster=iambic-b\n"));
    const std::size_t before = record_.lines().size();
    ASSERT_NO_FATAL_FAILURE(holdBothCtrl());
    const bool keyed = record_.waitUntil([&](const auto& l) { return keyDowns(l, before) >= 8; },
                                         milliseconds(5000));
    ASSERT_NO_FATAL_FAILURE(releaseBothCtrl());
    ASSERT_TRUE(keyed) << record_.dump();
    ASSERT_TRUE(record_.waitUntil([](const auto& l) { return !l.empty() && l.back().value == 0; },
                                  milliseconds(5000)))
        << record_.dump();

    const std::vector<RecordLine> l(record_.lines().begin() + static_cast<long>(before),
                                    record_.lines().end());
    EXPECT_EQ(l.front().value, 2) << "PTT first\n" << record_.dump();
    std::vector<std::pair<long long, long long>> spans;
    for (std::size_t i = 0; i + 1 < l.size(); ++i) {
        EXPECT_EQ(l[i].address, kLpt1);
        EXPECT_TRUE(l[i].value == 2 || l[i].value == 3) << i << "\n" << record_.dump();
        if (l[i].value == 3)
            spans.emplace_back(l[i].us, l[i + 1].us);
    }
    ASSERT_GE(spans.size(), 8u) << record_.dump();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const double expected = (i % 2 == 0 ? 1 : 3) * kUnitMs;
        EXPECT_NEAR(ms(spans[i].second - spans[i].first), expected, kToleranceMs)
            << "element " << i << "\n"
            << record_.dump();
        if (i > 0) {
            EXPECT_NEAR(ms(spans[i].first - spans[i - 1].second), kUnitMs, kToleranceMs)
                << "gap before element " << i << "\n"
                << record_.dump();
        }
    }
    EXPECT_EQ(closingsOnTheWire(), spans.size());
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

// Without Rucica the paddle is the port's own status lines: on a real port Ctrl keys nothing.
TEST_F(PaddleInputTest, WithoutRucicaCtrlKeysNothingOnARealPort) {
    ASSERT_NO_FATAL_FAILURE(startOnSerial("[Tastovanje]\nTaster=iambic-b\n"));
    const std::size_t before = record_.lines().size();
    ASSERT_NO_FATAL_FAILURE(holdBothCtrl());
    EXPECT_FALSE(record_.waitUntil([&](const auto& l) { return keyDowns(l, before) > 0; },
                                   milliseconds(1000)))
        << record_.dump();
    ASSERT_NO_FATAL_FAILURE(releaseBothCtrl());
    EXPECT_EQ(closingsOnTheWire(), 0u);
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

// A value that names no input: told, naming the key and its forms; the paddle stays the port's,
// so on the simulated port the keyboard keys.
TEST_F(PaddleInputTest, ABadValueIsToldAndThePortsPaddleIsUsed) {
    ASSERT_NO_FATAL_FAILURE(
        start({writeSettings(settings(150) + "Rucica=midi\n[Tastovanje]\nTaster=iambic-b\n"), {}}));
    EXPECT_TRUE(program_->waitForError("Rucica", milliseconds(5000))) << program_->errors();
    EXPECT_NE(program_->errors().find("port, keyboard or serial:/dev/"), std::string::npos)
        << program_->errors();
    // The message's box answered, the main window has the keyboard again.
    const Window box = client_->waitForWindow("vadazu", milliseconds(3000));
    ASSERT_NE(box, 0u) << "no message box";
    client_->sendDelete(box);
    const auto deadline = Clock::now() + milliseconds(3000);
    while (!client_->windows("vadazu").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(record_.waitForMore(1, milliseconds(2000)));
    const std::size_t before = record_.lines().size();
    ASSERT_NO_FATAL_FAILURE(holdBothCtrl());
    EXPECT_TRUE(record_.waitUntil([&](const auto& l) { return keyDowns(l, before) >= 2; },
                                  milliseconds(3000)))
        << record_.dump();
    ASSERT_NO_FATAL_FAILURE(releaseBothCtrl());
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

// A serial paddle whose device is not there: told with the device, its fix and the key; the
// program runs on.
TEST_F(PaddleInputTest, ASerialPaddleThatCannotBeOpenedIsTold) {
    ASSERT_NO_FATAL_FAILURE(
        start({writeSettings(settings(150) + "Rucica=serial:/dev/ttyVADAZU9\n"), {}}));
    EXPECT_TRUE(program_->waitForError("Rucica", milliseconds(5000))) << program_->errors();
    EXPECT_NE(program_->errors().find("Cannot open the serial port /dev/ttyVADAZU9"),
              std::string::npos)
        << program_->errors();
    client_->sendDelete(window_);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

}  // namespace
}  // namespace vadazu::program_test

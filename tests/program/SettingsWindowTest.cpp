// The settings window in the running program: what it saves is what its boxes show, a first
// start shows and saves the values in use, and a message saved there is what F1 sends next.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// Centre of a settings-window control, in its window's pixels (twips / 15).
std::pair<int, int> dialogCentre(int left, int top, int width, int height) {
    return {(left + width / 2) / 15, (top + height / 2) / 15};
}

const std::pair<int, int> kSpeedBox = dialogCentre(1080, 960, 615, 285);
const std::pair<int, int> kF1Box = dialogCentre(1080, 1800, 4455, 285);
const std::pair<int, int> kCallsignBox = dialogCentre(2640, 960, 1095, 285);
const std::pair<int, int> kSaveButton = dialogCentre(2400, 4080, 855, 375);
const std::pair<int, int> kCancelButton = dialogCentre(1080, 4080, 975, 375);

class SettingsWindowTest : public ProgramTest {
  protected:
    // Opens the window with "Opcije". Its boxes are filled, and their checks run, before it
    // shows: a message about a value is up by the time the window is.
    void openDialog() {
        ASSERT_NO_FATAL_FAILURE(click("Command4"));
        dialog_ = client_->waitForWindow("Parametri", milliseconds(5000));
        ASSERT_NE(dialog_, 0u) << "the settings window did not open";
    }
    void clickIn(std::pair<int, int> at) {
        ASSERT_TRUE(xdotool(x_.display(), {"mousemove", "--window", std::to_string(dialog_),
                                           std::to_string(at.first), std::to_string(at.second),
                                           "click", "--delay", "0", "1"}));
    }
    void dialogKeys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"windowfocus", "--sync",  std::to_string(dialog_),
                                      "key",         "--delay", "0"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_TRUE(xdotool(x_.display(), args));
    }
    void dialogType(const std::string& text) {
        ASSERT_TRUE(xdotool(x_.display(), {"windowfocus", "--sync", std::to_string(dialog_), "type",
                                           "--delay", "0", text}));
    }
    void saveAndWaitForClose() {
        ASSERT_NO_FATAL_FAILURE(clickIn(kSaveButton));
        const auto deadline = Clock::now() + milliseconds(5000);
        while (!client_->windows("Parametri").empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(10));
        ASSERT_TRUE(client_->windows("Parametri").empty()) << "the settings window stayed open";
    }
    // The key-down spans of the keying record from line `from` on, in ms.
    std::vector<double> keyDowns(std::size_t from) const {
        std::vector<double> downs;
        long long down = -1;
        for (std::size_t i = from; i < record_.lines().size(); ++i) {
            const RecordLine& line = record_.lines()[i];
            if ((line.value & 1) && down < 0)
                down = line.us;
            if (!(line.value & 1) && down >= 0) {
                downs.push_back(ms(line.us - down));
                down = -1;
            }
        }
        return downs;
    }
    // Sends `key` from the main window and returns its key-down spans.
    std::vector<double> send(const std::string& key) {
        record_.poll();
        const std::size_t before = record_.lines().size();
        keys({key});
        EXPECT_TRUE(record_.waitUntil(
            [&](const auto& l) { return l.size() >= before + 6 && lastIs(l, kLpt1, 0); },
            milliseconds(3000)))
            << record_.dump();
        return keyDowns(before);
    }

    Window dialog_ = 0;
};

TEST_F(SettingsWindowTest, WhatTypingCannotPutInABoxIsNotSaved) {
    const auto ini = writeSettings("[Paramet]\nBrzina=140\nFrekvenc=700\n" + devices());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(openDialog());

    // The speed box has the focus and is full: a fourth digit does not go in.
    ASSERT_NO_FATAL_FAILURE(dialogKeys({"End", "5"}));
    const std::string fortyFive = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi";
    ASSERT_NO_FATAL_FAILURE(clickIn(kF1Box));
    ASSERT_NO_FATAL_FAILURE(dialogType(fortyFive));
    ASSERT_NO_FATAL_FAILURE(clickIn(kCallsignBox));
    ASSERT_NO_FATAL_FAILURE(dialogType("YU1ABCDEFGHIJKLMNO"));
    // 140 is in range: nothing to tell.
    EXPECT_TRUE(client_->windows("vadazu").empty()) << "a message box for a value it shows";
    ASSERT_NO_FATAL_FAILURE(saveAndWaitForClose());

    const std::string file = readFile(ini);
    EXPECT_NE(file.find("Brzina=140\n"), std::string::npos) << file;
    EXPECT_NE(file.find("F1-vadazu=" + fortyFive.substr(0, 40) + "\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Pozznak=YU1ABCDEFGHIJKL\n"), std::string::npos) << file;

    // And the keyer runs at 140: "e" is one unit of 60 ms.
    const std::vector<double> downs = send("e");
    ASSERT_EQ(downs.size(), 1u) << record_.dump();
    EXPECT_NEAR(downs[0], 60.0, 5.0);
}

TEST_F(SettingsWindowTest, WithTheKeysMissingItShowsAndSavesTheValuesInUse) {
    // A first start: the file names only the devices.
    const auto ini = writeSettings(devices());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    // The main window says once which values stand in; that box is read and closed first.
    const Window told = client_->waitForWindow("vadazu", milliseconds(5000));
    ASSERT_NE(told, 0u) << "no message about the missing speed and frequency";
    client_->sendDelete(told);
    const auto deadline = Clock::now() + milliseconds(5000);
    while (!client_->windows("vadazu").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(client_->windows("vadazu").empty()) << "the start-up message stayed open";

    ASSERT_NO_FATAL_FAILURE(openDialog());
    EXPECT_TRUE(client_->windows("vadazu").empty()) << "a range message for the values in use";
    ASSERT_NO_FATAL_FAILURE(saveAndWaitForClose());
    EXPECT_EQ(readFile(ini), devices() +
                                 "\n[Paramet]\nBrzina=140\nFrekvenc=700\n\n"
                                 "[F-vadazu]\nF1-vadazu=\nF2-vadazu=\nF3-vadazu=\nF4-vadazu=\n"
                                 "F5-vadazu=\nF6-vadazu=\n\n"
                                 "[Ident]\nPozznak=\nOperator=\nQTH=\n");
    const std::vector<double> downs = send("e");
    ASSERT_EQ(downs.size(), 1u) << record_.dump();
    EXPECT_NEAR(downs[0], 60.0, 5.0);
}

TEST_F(SettingsWindowTest, AMessageSavedInTheSettingsWindowIsWhatF1Sends) {
    const auto ini = writeSettings(
        "[Paramet]\nBrzina=150\nFrekvenc=700\n[F-vadazu]\n"
        "F1-Vadazu=E\n" +
        devices());
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    // F1's box: select what it holds and type over it.
    ASSERT_NO_FATAL_FAILURE(clickIn(kF1Box));
    ASSERT_NO_FATAL_FAILURE(dialogKeys({"ctrl+a", "t"}));
    ASSERT_NO_FATAL_FAILURE(saveAndWaitForClose());
    // The key keeps the spelling it had in the file; its value is replaced in place.
    EXPECT_NE(readFile(ini).find("F1-Vadazu=t\n"), std::string::npos) << readFile(ini);

    // F1 now sends "t": one dash of 3 U = 150 ms.
    const std::vector<double> downs = send("F1");
    ASSERT_EQ(downs.size(), 1u) << record_.dump();
    EXPECT_NEAR(downs[0], 150.0, 5.0);
}

// Under a window manager a message box takes the keyboard when it shows: what the operator
// types after it is lost unless no box comes between the digits.
class SettingsWindowUnderWindowManager : public SettingsWindowTest {
  protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        wm_ = std::make_unique<WindowManager>(x_);
        ASSERT_TRUE(wm_->ok()) << "openbox did not start";
    }
    // Clicks a spin button's upper or lower arrow in the main window.
    void arrow(std::string_view spin, bool up) {
        const Rect r = rectOf(spin);
        const int y = up ? r.top + 3 : r.bottom - 4;
        ASSERT_TRUE(xdotool(x_.display(), {"mousemove", "--window", std::to_string(window_),
                                           std::to_string((r.left + r.right) / 2),
                                           std::to_string(y), "click", "--delay", "0", "1"}));
    }
    bool waitForBox(bool open) const {
        const auto deadline = Clock::now() + milliseconds(3000);
        while (client_->windows("vadazu").empty() == open && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(10));
        return client_->windows("vadazu").empty() != open;
    }
    std::unique_ptr<WindowManager> wm_;
};

TEST_F(SettingsWindowUnderWindowManager, TypingANewSpeedLosesNoKeyAndTheRangeComesOnLeaving) {
    const auto ini = writeSettings(settings(140));
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    // The speed box has the focus: 140 selected and typed over.
    ASSERT_NO_FATAL_FAILURE(dialogKeys({"ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(dialogType("150"));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(client_->windows("vadazu").empty()) << "a message box while typing";
    // On to the frequency: 80 is out of range, told when the box is left, and on stderr too.
    ASSERT_NO_FATAL_FAILURE(dialogKeys({"Tab", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(dialogType("80"));
    EXPECT_TRUE(client_->windows("vadazu").empty()) << "a message box while typing";
    ASSERT_NO_FATAL_FAILURE(dialogKeys({"Tab"}));
    ASSERT_TRUE(waitForBox(true)) << "no range message on leaving the frequency box";
    EXPECT_NE(program_->errors().find("vadazu: Frekvencija mora biti u granicama 500 - 2000\n"),
              std::string::npos)
        << program_->errors();
    client_->sendDelete(client_->windows("vadazu").front());
    ASSERT_TRUE(waitForBox(false)) << "the range message stayed open";
    // The frequency box keeps 80: typed over with 800 it is in range, and nothing is told again.
    ASSERT_NO_FATAL_FAILURE(dialogKeys({"shift+Tab", "End", "0"}));
    ASSERT_NO_FATAL_FAILURE(saveAndWaitForClose());
    const std::string file = readFile(ini);
    EXPECT_NE(file.find("Brzina=150\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Frekvenc=800\n"), std::string::npos) << file;
    EXPECT_EQ(program_->errors().find("Brzina mora"), std::string::npos) << program_->errors();
}

TEST_F(SettingsWindowUnderWindowManager, ItOpensWithTheSpeedAndToneSetWithTheArrows) {
    const auto ini = writeSettings(settings(140));
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(arrow("SpinButton2", false));  // Frekve 699
    ASSERT_NO_FATAL_FAILURE(arrow("SpinButton1", true));   // Brzina 141
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(saveAndWaitForClose());
    const std::string file = readFile(ini);
    EXPECT_NE(file.find("Brzina=141\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Frekvenc=699\n"), std::string::npos) << file;

    // Closed without a save, the window leaves the speed in use as it was: 142, a unit of 58.
    ASSERT_NO_FATAL_FAILURE(arrow("SpinButton1", true));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    client_->sendDelete(dialog_);
    const auto deadline = Clock::now() + milliseconds(5000);
    while (!client_->windows("Parametri").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(client_->windows("Parametri").empty()) << "the settings window stayed open";
    EXPECT_EQ(readFile(ini), file);
    const std::vector<double> downs = send("e");
    ASSERT_EQ(downs.size(), 1u) << record_.dump();
    EXPECT_NEAR(downs[0], 58.0, 3.0);
}

int keyDownsIn(const std::vector<RecordLine>& lines) {
    int n = 0;
    for (const RecordLine& l : lines)
        n += l.value == 3;
    return n;
}

// Another user's program keeps a shared lock on the file: the save gives up at once and says
// so, the window stays open with what was typed, and Esc still stops a repeating message.
TEST_F(SettingsWindowTest, ASaveOfAFileAnotherProgramLocksSaysSoAndEscStillWorks) {
    const auto ini = writeSettings(
        "[Paramet]\nBrzina=190\nFrekvenc=700\n[F-vadazu]\nF1-Vadazu=E{REPEAT 1}\n" + devices());
    const int holder = open(ini.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    ASSERT_NO_FATAL_FAILURE(start({ini, {}}));
    ASSERT_NO_FATAL_FAILURE(keys({"F1"}));
    ASSERT_TRUE(
        record_.waitUntil([](const auto& l) { return keyDownsIn(l) >= 1; }, milliseconds(3000)))
        << record_.dump();
    ASSERT_NO_FATAL_FAILURE(openDialog());
    ASSERT_NO_FATAL_FAILURE(clickIn(kCallsignBox));
    ASSERT_NO_FATAL_FAILURE(dialogType("YU1AA"));
    ASSERT_NO_FATAL_FAILURE(clickIn(kSaveButton));
    // The box that says so (the window's messages are boxes only).
    const Window box = client_->waitForWindow("vadazu", milliseconds(5000));
    ASSERT_NE(box, 0u) << "no message box";
    EXPECT_FALSE(client_->windows("Parametri").empty()) << "the settings window closed";
    EXPECT_EQ(readFile(ini).find("YU1AA"), std::string::npos) << readFile(ini);
    client_->sendDelete(box);
    const auto deadline = Clock::now() + milliseconds(3000);
    while (!client_->windows("vadazu").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_NO_FATAL_FAILURE(clickIn(kCancelButton));
    while (!client_->windows("Parametri").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(client_->windows("Parametri").empty()) << "the window did not close";

    // Esc stops the repeat: no key-down in the next 2.5 s (the message comes every second).
    ASSERT_NO_FATAL_FAILURE(keys({"Escape"}));
    record_.waitUntil([](const auto&) { return false; }, milliseconds(300));
    const int downs = keyDownsIn(record_.lines());
    record_.waitUntil([](const auto&) { return false; }, milliseconds(2500));
    EXPECT_EQ(keyDownsIn(record_.lines()), downs) << record_.dump();
    program_->signal(SIGTERM);
    EXPECT_EQ(program_->waitForExit(milliseconds(2000)), 0);
    close(holder);
}

}  // namespace
}  // namespace vadazu::program_test

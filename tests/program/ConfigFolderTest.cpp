// An installed program, whose folder the user cannot write, keeps its settings in the user's
// configuration folder: it says so at start, and the first save from the settings window
// creates the folder. Runs on the built program, or on the one VADAZU_TEST_PROGRAM names (the
// package test points it at the packaged program).
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <algorithm>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// Whether the user the harness runs the program as (nobody, when the test is root) can write
// the program's folder.
bool programFolderWritable() {
    const std::string folder = std::filesystem::path(programPath()).parent_path().string();
    if (geteuid() != 0)
        return access(folder.c_str(), W_OK) == 0;
    const std::optional<uid_t> nobody = nobodyUid();
    struct stat st {};
    if (!nobody || stat(folder.c_str(), &st) != 0)
        return true;
    const passwd* pw = getpwuid(*nobody);
    return (st.st_mode & S_IWOTH) || (st.st_uid == *nobody && (st.st_mode & S_IWUSR)) ||
           (pw && st.st_gid == pw->pw_gid && (st.st_mode & S_IWGRP));
}

class ConfigFolderTest : public ProgramTest {
  protected:
    // Answers a message box ("vadazu") and waits until it has gone.
    void dismiss(Window box) {
        client_->sendDelete(box);
        const auto open = [&] {
            const std::vector<Window> all = client_->windows("vadazu");
            return std::find(all.begin(), all.end(), box) != all.end();
        };
        const auto deadline = Clock::now() + milliseconds(3000);
        while (open() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(10));
        ASSERT_FALSE(open()) << "a message box stayed";
    }

    // Waits for the window `name`, answering the message boxes that come before it.
    Window waitThroughBoxes(std::string_view name, milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (const std::vector<Window> w = client_->windows(name); !w.empty())
                return w.front();
            if (const std::vector<Window> boxes = client_->windows("vadazu"); !boxes.empty()) {
                dismiss(boxes.front());
                if (HasFatalFailure())
                    return 0;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        return 0;
    }
};

TEST_F(ConfigFolderTest, WithoutAWritableProgramFolderSettingsLiveInTheConfigFolder) {
    if (programFolderWritable())
        GTEST_SKIP() << "the program's folder is writable by the user it runs as";
    const std::filesystem::path config = dir_ / ".config" / "vadazu";
    const std::filesystem::path ini = config / "Paramet.ini";
    ASSERT_NO_FATAL_FAILURE(start({{}, {}, true}));
    EXPECT_NE(program_->errors().find("vadazu: settings file: " + ini.string() + "\n"),
              std::string::npos)
        << program_->errors();
    EXPECT_FALSE(std::filesystem::exists(config)) << "created before any save";

    // Without a settings file the side tone is "auto"; where no output opens, a box says so.
    if (program_->errors().find("No side tone") != std::string::npos) {
        const Window box = client_->waitForWindow("vadazu", milliseconds(3000));
        ASSERT_NE(box, 0u) << "no box for the side tone";
        ASSERT_NO_FATAL_FAILURE(dismiss(box));
    }

    ASSERT_NO_FATAL_FAILURE(click("Command4"));
    // With no file the speed and tone boxes start empty, and the window's checks say so as it
    // opens, before it is shown.
    const Window dialog = waitThroughBoxes("Parametri", milliseconds(5000));
    ASSERT_NE(dialog, 0u) << "the settings window did not open";
    const auto clickIn = [&](int left, int top, int width, int height) {
        ASSERT_TRUE(xdotool(
            x_.display(), {"mousemove", "--window", std::to_string(dialog),
                           std::to_string((left + width / 2) / 15),
                           std::to_string((top + height / 2) / 15), "click", "--delay", "0", "1"}));
    };
    // The window checks the speed and the tone at each change: a number goes in whole, pasted.
    const auto paste = [&](const std::string& text, int left, int top) {
        const ClipboardOwner clipboard(x_.display(), text);
        ASSERT_TRUE(clipboard.owned());
        ASSERT_NO_FATAL_FAILURE(clickIn(left, top, 615, 285));
        ASSERT_TRUE(xdotool(x_.display(), {"windowfocus", "--sync", std::to_string(dialog), "key",
                                           "--delay", "0", "ctrl+a", "ctrl+v"}));
        const auto deadline = Clock::now() + milliseconds(3000);
        while (clipboard.requestsServed() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        ASSERT_GT(clipboard.requestsServed(), 0) << "the paste did not read the clipboard";
    };
    ASSERT_NO_FATAL_FAILURE(paste("140", 1080, 960));         // speed
    ASSERT_NO_FATAL_FAILURE(paste("700", 1080, 1320));        // tone
    ASSERT_NO_FATAL_FAILURE(clickIn(1080, 1800, 4455, 285));  // F1's box
    ASSERT_TRUE(xdotool(x_.display(), {"windowfocus", "--sync", std::to_string(dialog), "key",
                                       "--delay", "0", "ctrl+a", "t", "e", "s", "t"}));
    ASSERT_NO_FATAL_FAILURE(clickIn(2400, 4080, 855, 375));  // "Sacuvaj"

    const auto deadline = Clock::now() + milliseconds(5000);
    while (!std::filesystem::exists(ini) && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ini)) << program_->errors();
    EXPECT_NE(readFile(ini).find("F1-vadazu=test"), std::string::npos) << readFile(ini);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(programPath()).parent_path() /
                                         "Paramet.ini"));

    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

}  // namespace
}  // namespace vadazu::program_test

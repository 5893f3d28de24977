#pragma once
// One test: its own X server, folder and keying record, and the program started on them.
#include <gtest/gtest.h>

#include <memory>

#include "console/Layout.h"
#include "tests/program/Harness.h"

namespace vadazu::program_test {

inline constexpr int kLpt1 = 888;
inline constexpr int kLpt2 = 632;
inline constexpr int kLpt3 = 956;

// The centre of a control of the main window, in pixels of its client area.
inline std::pair<int, int> centreOf(std::string_view control) {
    int left = 0, top = 0;
    if (control.starts_with("Option")) {
        for (const console::Place& p : console::kPlaces) {
            if (p.name == "Frame1") {
                left = p.left;
                top = p.top;
            }
        }
    }
    for (const console::Place& p : console::kPlaces) {
        if (p.name == control)
            return {console::px(left + p.left + p.width / 2), console::px(top + p.top + p.height / 2)};
    }
    ADD_FAILURE() << "no control " << control;
    return {0, 0};
}

inline double ms(long long us) {
    return static_cast<double>(us) / 1000.0;
}

inline double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "Xvfb did not start";
        client_ = std::make_unique<XClient>(x_.display());
    }

    void TearDown() override {
        if (HasFailure() && program_) {
            std::cerr << "--- program output\n"
                      << program_->output() << "--- program errors\n"
                      << program_->errors() << "--- keying record\n"
                      << record_.dump();
        }
    }

    std::filesystem::path recordPath() const { return dir_ / "record.txt"; }
    // The section that names the record file, with the side tone off.
    std::string devices() const {
        return "[Uredjaji]\nZapis=" + recordPath().string() + "\nTon=off\n";
    }
    std::filesystem::path writeSettings(std::string_view text) const {
        const std::filesystem::path p = dir_ / "Paramet.ini";
        writeFile(p, text);
        return p;
    }

    // Starts the program and waits until its window is on screen.
    void start(LaunchOptions options) {
        program_ = std::make_unique<Program>(x_, dir_, options);
        ASSERT_TRUE(program_->waitForOutput("vadazu: window shown", milliseconds(10000)))
            << "the window did not come up";
        window_ = client_->waitForWindow("Program tastovanja", milliseconds(5000));
        ASSERT_NE(window_, 0u) << "no window named \"Program tastovanja\"";
    }

    void click(std::string_view control) {
        const auto [x, y] = centreOf(control);
        // No --sync: it waits for a motion that never comes when the pointer is there already.
        // The server keeps the order of the motion and the click.
        ASSERT_TRUE(xdotool(x_.display(), {"mousemove", "--window", std::to_string(window_),
                                           std::to_string(x), std::to_string(y), "click",
                                           "--delay", "0", "1"}));
    }

    // Keys as typed on the keyboard, with the window focused.
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"windowfocus", "--sync", std::to_string(window_), "key",
                                      "--delay", "0"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_TRUE(xdotool(x_.display(), args));
    }

    // Waits for the program to end after a way out; its exit code.
    void expectCleanExit() {
        const std::optional<int> code = program_->waitForExit(milliseconds(2000));
        ASSERT_TRUE(code.has_value()) << "the program did not end within 2 s";
        EXPECT_EQ(*code, 0);
    }

    XServer x_;
    TempDir dir_;
    std::unique_ptr<XClient> client_;
    std::unique_ptr<Program> program_;
    Window window_ = 0;
    Record record_{dir_ / "record.txt"};
};

}  // namespace vadazu::program_test

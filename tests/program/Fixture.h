#pragma once
// One test: its own X server, folder and keying record, and the program started on them.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <memory>
#include <string>

#include "console/Layout.h"
#include "tests/program/Harness.h"

namespace vadazu::program_test {

inline constexpr int kLpt1 = 888;
inline constexpr int kLpt2 = 632;
inline constexpr int kLpt3 = 956;

struct Rect {
    int left, top, right, bottom;  // pixels of the client area; right and bottom excluded
};

// The port selection's options and labels are placed in their frame.
inline bool inFrame1(std::string_view control) {
    return control.starts_with("Option") || control == "Label3" || control == "Label4_2" ||
           control == "Label6";
}

inline Rect rectOf(std::string_view control) {
    int left = 0, top = 0;
    if (inFrame1(control)) {
        const Rect frame = rectOf("Frame1");
        left = frame.left;
        top = frame.top;
    }
    for (const console::Place& p : console::kPlaces) {
        if (p.name == control) {
            return {left + console::px(p.left), top + console::px(p.top),
                    left + console::px(p.left + p.width), top + console::px(p.top + p.height)};
        }
    }
    ADD_FAILURE() << "no control " << control;
    return {0, 0, 0, 0};
}

inline std::pair<int, int> centreOf(std::string_view control) {
    const Rect r = rectOf(control);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline bool lastIs(const std::vector<RecordLine>& lines, int address, int value) {
    return !lines.empty() && lines.back().address == address && lines.back().value == value;
}

// The ways the operator or the system ends the program.
enum class WayOut { Close, Sigint, Sigterm, Sighup };

struct WayOutCase {
    WayOut way;
    std::string_view option;  // the port selection's option clicked first
    int address;              // its data register
};

inline std::string caseName(const ::testing::TestParamInfo<WayOutCase>& p) {
    constexpr std::array<std::string_view, 4> kNames{"Close", "Sigint", "Sigterm", "Sighup"};
    return std::string(kNames[static_cast<std::size_t>(p.param.way)]) + "Lpt" +
           std::string(p.param.option.substr(6));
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
    // A whole file at `speed`: nothing in it for the program to complain about.
    std::string settings(int speed) const {
        return "[Paramet]\nBrzina=" + std::to_string(speed) + "\nFrekvenc=700\n" + devices();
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
        ASSERT_TRUE(xdotool(x_.display(),
                            {"mousemove", "--window", std::to_string(window_), std::to_string(x),
                             std::to_string(y), "click", "--delay", "0", "1"}));
    }

    // Keys as typed on the keyboard, with the window focused.
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"windowfocus", "--sync",  std::to_string(window_),
                                      "key",         "--delay", "0"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_TRUE(xdotool(x_.display(), args));
    }

    void takeWayOut(WayOut way) {
        switch (way) {
            case WayOut::Close:
                client_->sendDelete(window_);
                break;
            case WayOut::Sigint:
                program_->signal(SIGINT);
                break;
            case WayOut::Sigterm:
                program_->signal(SIGTERM);
                break;
            case WayOut::Sighup:
                program_->signal(SIGHUP);
                break;
        }
    }

    // Waits for the program to end after a way out, and checks it ended well.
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

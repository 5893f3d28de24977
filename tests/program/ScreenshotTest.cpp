// The main window as X shows it: every control of the layout table is drawn where the table
// puts it. With VADAZU_SCREENSHOT=FILE the picture is kept there (tests/program/screenshot.sh).
#include <signal.h>

#include <cstdlib>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

constexpr std::string_view kStation =
    "[Paramet]\nBrzina=140\nFrekvenc=700\n"
    "[F-vadazu]\nF1-vadazu=CQ CQ CQ DE YU1ABC YU1ABC K\nF2-vadazu=TNX FER CALL\n"
    "F3-vadazu=UR RST 599 599\nF4-vadazu=NAME PETAR\nF5-vadazu=QTH BEOGRAD\nF6-vadazu=73 TU\n"
    "[Ident]\nPozznak=YU1ABC\nOperator=Petar\nQTH=Beograd\n";

// Pixels in `r` that are not the window's background.
int drawnPixels(const QImage& image, const Rect& r, QRgb background) {
    int n = 0;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.height()); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, image.width()); ++x)
            n += image.pixel(x, y) != background;
    }
    return n;
}

TEST_F(ProgramTest, MainWindowShowsEveryControlWhereTheTableSays) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(std::string(kStation) + devices()), {}}));
    // The first paint may still be going on: wait until two grabs agree.
    QImage image = client_->grab(window_);
    const auto deadline = Clock::now() + milliseconds(5000);
    for (;;) {
        record_.waitUntil([](const auto&) { return false; }, milliseconds(50));
        QImage again = client_->grab(window_);
        if (again == image || Clock::now() > deadline)
            break;
        image = again;
    }
    EXPECT_TRUE(client_->windows("vadazu").empty()) << "a message box covers the window";
    ASSERT_EQ(image.width(), console::px(console::kClientWidth));
    ASSERT_EQ(image.height(), console::px(console::kClientHeight));

    // The gap between the button rows and the bottom-left corner hold no control.
    const QRgb background = image.pixel(2, image.height() - 3);
    EXPECT_EQ(
        drawnPixels(image, {0, rectOf("Line1_0").bottom + 1, image.width(), rectOf("Command3").top},
                    background),
        0);
    for (const console::Place& p : console::kPlaces) {
        if (p.name == "Frame1")
            continue;  // its border is checked through its options
        const Rect r = rectOf(p.name);
        EXPECT_GT(drawnPixels(image, r, background), 10)
            << p.name << " is not drawn at " << r.left << "," << r.top;
    }
    // Ton=off: no side tone can sound, so ZVUK shows no yellow (on).
    int yellow = 0;
    const Rect zvuk = rectOf("Command10");
    for (int y = zvuk.top; y < zvuk.bottom; ++y)
        for (int x = zvuk.left; x < zvuk.right; ++x)
            yellow += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 &&
                      qBlue(image.pixel(x, y)) < 120;
    EXPECT_EQ(yellow, 0) << "ZVUK shows the side tone on";
    // The send buffer is a white box.
    const auto [x3, y3] = centreOf("Text3");
    EXPECT_EQ(image.pixel(x3, y3), qRgb(255, 255, 255));

    const char* keep = std::getenv("VADAZU_SCREENSHOT");
    const std::string file = keep && *keep ? keep : (dir_ / "main-window.png").string();
    EXPECT_TRUE(image.save(QString::fromStdString(file), "PNG")) << "cannot write " << file;

    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

}  // namespace
}  // namespace vadazu::program_test

// The program under a real window manager (openbox): what it tells the operator at start-up
// is stacked over its window, where it is read.
#include <algorithm>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

class UnderWindowManager : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        wm_ = std::make_unique<WindowManager>(x_);
        ASSERT_TRUE(wm_->ok()) << "openbox did not start";
    }
    // Position from the bottom of the stack, or -1 when not managed.
    long place(Window w) const {
        const std::vector<Window> s = client_->stacking();
        const auto at = std::find(s.begin(), s.end(), w);
        return at == s.end() ? -1 : at - s.begin();
    }
    std::unique_ptr<WindowManager> wm_;
};

TEST_F(UnderWindowManager, StartUpMessageIsStackedOverTheWindow) {
    // A device that cannot be opened: the operator must read that LPT1 runs simulated.
    const auto settings =
        writeSettings("[Paramet]\nBrzina=140\nFrekvenc=700\n[Uredjaji]\nTon=off\nLPT1=parport:" +
                      (dir_ / "no-such-parport").string() + "\n");
    ASSERT_NO_FATAL_FAILURE(start({settings, {}}));
    const Window box = client_->waitForWindow("vadazu", milliseconds(5000));
    ASSERT_NE(box, 0u) << "no message box";
    EXPECT_NE(program_->errors().find("LPT1 runs simulated"), std::string::npos);
    // Over the window now, and still once the window manager has settled.
    for (int look = 0; look < 2; ++look) {
        const long boxAt = place(box), windowAt = place(window_);
        ASSERT_GE(windowAt, 0) << "the main window is not managed";
        EXPECT_GT(boxAt, windowAt) << "the message box is stacked below the window";
        std::this_thread::sleep_for(milliseconds(500));
    }
}

}  // namespace
}  // namespace vadazu::program_test

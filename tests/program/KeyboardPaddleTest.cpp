// On a simulated port Left and Right Ctrl are the paddle and nothing else: a Ctrl shortcut
// keys the paddle's dot, never a paste.
#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

constexpr long long kUnitUs = 60'000;  // speed 140

// The longest span the key line was closed, in us.
long long longestKeyDown(const std::vector<RecordLine>& lines) {
    long long longest = 0, down = -1;
    for (const RecordLine& l : lines) {
        if ((l.value & 1) && down < 0)
            down = l.us;
        if (!(l.value & 1) && down >= 0) {
            longest = std::max(longest, l.us - down);
            down = -1;
        }
    }
    return longest;
}

TEST_F(ProgramTest, CtrlVKeysTheDotContactAndDoesNotPaste) {
    ASSERT_NO_FATAL_FAILURE(start({writeSettings(settings(140)), {}}));
    ClipboardOwner clipboard(x_.display(), "TTT");
    ASSERT_TRUE(clipboard.owned());

    ASSERT_NO_FATAL_FAILURE(keys({"ctrl+v", "ctrl+a", "ctrl+c"}));
    // The dot contact keys dots while held; "TTT" would be three dashes.
    std::this_thread::sleep_for(milliseconds(1500));
    record_.poll();
    EXPECT_LT(longestKeyDown(record_.lines()), 2 * kUnitUs) << record_.dump();
    EXPECT_EQ(clipboard.requestsServed(), 0) << "the clipboard was read";

    // Shift+Insert still pastes.
    ASSERT_NO_FATAL_FAILURE(keys({"shift+Insert"}));
    EXPECT_TRUE(record_.waitUntil(
        [](const auto& l) { return longestKeyDown(l) >= 3 * kUnitUs - 2000; }, milliseconds(3000)))
        << record_.dump();
}

}  // namespace
}  // namespace vadazu::program_test

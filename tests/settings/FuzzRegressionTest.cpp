// Replays the fuzzer's seeds and every input it ever failed on through the same checks.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fuzz/ProfileCheck.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

void replay(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().filename().string().starts_with("."))
            continue;
        SCOPED_TRACE(e.path().string());
        EXPECT_EQ(fuzz::checkProfileInput(readBytes(e.path())), "");
        ++n;
    }
    EXPECT_GT(n, 0) << "no inputs in " << folder;
}

TEST(FuzzInputs, RegressionsStayFixed) {
    replay(VADAZU_FUZZ_DIR "/regressions");
}

TEST(FuzzInputs, SeedsPass) {
    replay(VADAZU_FUZZ_DIR "/corpus");
}

}  // namespace
}  // namespace vadazu::test

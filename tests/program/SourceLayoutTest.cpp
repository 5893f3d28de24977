// The keyer's classes are found by their names: what Keyer.h declares is defined in Keyer.cpp,
// and each part's declarations in the .cpp of its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/program/Harness.h"

namespace vadazu::program_test {
namespace {

TEST(SourceLayout, EachKeyerClassIsDefinedInTheFileOfItsName) {
    const std::filesystem::path engine = std::filesystem::path(VADAZU_SOURCE_DIR) / "engine";
    // A definition at namespace level: "Type Class::name(" or "Class::Class(" at a line's start.
    static const std::regex kDefinition(
        R"((^|\n)(?:[A-Za-z][^\n;{}()]*?[ &*])?(Keyer|KeyLines|Sender|PaddlePoller|Messages)::~?[A-Za-z_]\w*\()");
    std::vector<std::string> misplaced;
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(engine)) {
        if (entry.path().extension() != ".cpp")
            continue;
        const std::string text = readFile(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kDefinition);
             it != std::sregex_iterator(); ++it) {
            ++found;
            if ((*it)[2].str() != entry.path().stem().string())
                misplaced.push_back(entry.path().filename().string() + ": " +
                                    (*it)[0].str().substr((*it)[1].length()));
        }
    }
    EXPECT_GT(found, 100);
    EXPECT_EQ(misplaced, std::vector<std::string>{});
}

}  // namespace
}  // namespace vadazu::program_test

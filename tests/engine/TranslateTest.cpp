// Place-holders of the operator's messages, and the translator hook.
#include <gtest/gtest.h>

#include "engine/Translate.h"

namespace vadazu {
namespace {

struct FillCase {
    const char* text;
    std::initializer_list<std::string_view> args;
    const char* expected;
};

TEST(Translate, FillsPlaceHoldersInOnePass) {
    const FillCase cases[] = {
        {"LPT%1 runs simulated.", {"2"}, "LPT2 runs simulated."},
        // Order in the text is free, as a translation needs.
        {"%2 / %1", {"a", "b"}, "b / a"},
        // An argument's own %2 (a path, a system error) stays as it is.
        {"Cannot open %1: %2.", {"/tmp/100%2", "denied"}, "Cannot open /tmp/100%2: denied."},
        // No such argument, a lone %, a % at the end: kept.
        {"%3 %% 50%", {"x"}, "%3 %% 50%"},
    };
    for (const FillCase& c : cases)
        EXPECT_EQ(fill(c.text, c.args), c.expected) << c.text;
}

TEST(Translate, UsesTheInstalledTranslatorElseEnglish) {
    EXPECT_EQ(translate("vadazu", "Settings not saved"), "Settings not saved");
    setTranslator([](const char* context, const char* source) {
        return std::string(context) + ":" + source;
    });
    EXPECT_EQ(translate("vadazu", "Settings not saved"), "vadazu:Settings not saved");
    setTranslator(nullptr);
}

}  // namespace
}  // namespace vadazu

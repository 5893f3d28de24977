// Place-holders of the operator's messages, and the translator hook.
#include <gtest/gtest.h>

#include <cstdlib>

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

// The C library's Serbian is Cyrillic; vadazu's Serbian is Latin, and so are the system's
// texts inside its sentences.
TEST(Translate, SystemTextsComeInTheLatinScriptOfSerbian) {
    EXPECT_EQ(serbianLatin("Нема такве датотеке или директоријума"),
              "Nema takve datoteke ili direktorijuma");
    EXPECT_EQ(serbianLatin("Љубљана, Њива, Џеп: ђак ћути; Жица Чеп Шум"),
              "Ljubljana, Njiva, Džep: đak ćuti; Žica Čep Šum");
    EXPECT_EQ(serbianLatin("No such device 42"), "No such device 42");

    struct Row {
        const char* lcAll;
        const char* language;
        bool latin;
    };
    const std::string cyrillic = "Дозвола одбијена";
    for (const Row& r : {Row{"sr_RS.UTF-8", nullptr, true}, Row{"sr_RS.UTF-8@latin", nullptr, true},
                         Row{"ru_RU.UTF-8", nullptr, false}, Row{"en_GB.UTF-8", "sr", true},
                         Row{"C", "sr", false}}) {
        setenv("LC_ALL", r.lcAll, 1);
        if (r.language)
            setenv("LANGUAGE", r.language, 1);
        else
            unsetenv("LANGUAGE");
        EXPECT_EQ(systemText(cyrillic), r.latin ? "Dozvola odbijena" : cyrillic)
            << r.lcAll << " " << (r.language ? r.language : "");
    }
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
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

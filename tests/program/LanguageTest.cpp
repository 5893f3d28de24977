// The texts vadazu adds follow the user's language: Serbian under a Serbian locale, English
// otherwise. The window's own captions stay as they are in every language.
#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

struct LanguageCase {
    const char* name;
    const char* lang;
    const char* says;  // the start-up line naming the settings file
};

class LanguageTest : public ProgramTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTest, TheStartLineIsInTheUsersLanguage) {
    const LanguageCase& c = GetParam();
    const auto ini = writeSettings(settings(140));
    LaunchOptions options{ini, {}, false, std::string(c.lang)};
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_NE(program_->errors().find(std::string("vadazu: ") + c.says + " " + ini.string() + "\n"),
              std::string::npos)
        << program_->errors();
    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

const LanguageCase kLanguages[] = {
    {"Serbian", "sr_RS.UTF-8", "datoteka podešavanja:"},
    {"SerbianLatin", "sr_RS.UTF-8@latin", "datoteka podešavanja:"},
    {"C", "C", "settings file:"},
    {"English", "en_GB.UTF-8", "settings file:"},
};

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace vadazu::program_test

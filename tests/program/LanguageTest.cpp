// The texts vadazu adds follow the user's language: Serbian under a Serbian locale, English
// otherwise. The window's own captions stay as they are in every language.
#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

struct LanguageCase {
    const char* name;
    const char* lang;
    const char* says;  // the start-up line naming the settings file
    // A device message: made by the device layer, which has no Qt, and by the window's side.
    const char* cannotOpen;
    const char* simulated;
};

class LanguageTest : public ProgramTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTest, TheStartLineAndDeviceMessagesAreInTheUsersLanguage) {
    const LanguageCase& c = GetParam();
    const auto ini =
        writeSettings(settings(140) + "LPT2=serial:" + (dir_ / "no-such-tty").string() + "\n");
    LaunchOptions options{ini, {}, false, std::string(c.lang)};
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_NE(program_->errors().find(std::string("vadazu: ") + c.says + " " + ini.string() + "\n"),
              std::string::npos)
        << program_->errors();
    EXPECT_NE(program_->errors().find(c.cannotOpen), std::string::npos) << program_->errors();
    EXPECT_NE(program_->errors().find(c.simulated), std::string::npos) << program_->errors();
    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
}

const LanguageCase kLanguages[] = {
    {"Serbian", "sr_RS.UTF-8", "datoteka podešavanja:", "Ne mogu da otvorim serijski port",
     "LPT2 radi simulirano."},
    {"SerbianLatin", "sr_RS.UTF-8@latin",
     "datoteka podešavanja:", "Ne mogu da otvorim serijski port", "LPT2 radi simulirano."},
    {"C", "C", "settings file:", "Cannot open the serial port", "LPT2 runs simulated."},
    {"English", "en_GB.UTF-8", "settings file:", "Cannot open the serial port",
     "LPT2 runs simulated."},
};

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace vadazu::program_test

// The command line from a terminal with no X display: help, version and mistakes are answered
// before the window system is needed.
#include <gtest/gtest.h>

#include "tests/program/Harness.h"

namespace vadazu::program_test {
namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* onStdout;  // a text the output holds, or nullptr for none at all
    const char* onStderr;
};

class CommandLine : public ::testing::TestWithParam<LineCase> {};

INSTANTIATE_TEST_SUITE_P(
    WithoutDisplay, CommandLine,
    ::testing::Values(
        // Every option is named in the help.
        LineCase{"Help", {"--help"}, 0, "--send-file <file>", nullptr},
        LineCase{"ShortHelp", {"-h"}, 0, "--report-startup", nullptr},
        LineCase{"Version", {"--version"}, 0, "vadazu ", nullptr},
        LineCase{"UnknownOption", {"--bogus"}, 2, nullptr, "Unknown option 'bogus'"},
        LineCase{"MissingValue", {"--settings"}, 2, nullptr, "Missing value after '--settings'"},
        // A word without dashes is a mistake, not something to ignore.
        LineCase{"StrayArgument", {"Paramet.ini"}, 2, nullptr, "unexpected argument 'Paramet.ini'"},
        // The toolkit's own options pass through to it: help still wins before any display.
        LineCase{"ToolkitOptionThenHelp", {"-platform", "xcb", "--help"}, 0, "--settings", nullptr},
        // Help is checked before the file is read.
        LineCase{
            "HelpBeforeSendFile", {"--send-file", "/nonexistent", "--help"}, 0, "--send", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(CommandLine, AnswersWithoutAWindow) {
    const LineCase& c = GetParam();
    const Finished f = runWithoutDisplay(c.args, milliseconds(10000));
    ASSERT_TRUE(f.exitCode.has_value()) << "did not end";
    EXPECT_EQ(*f.exitCode, c.exitCode) << f.err;
    if (c.onStdout) {
        EXPECT_NE(f.out.find(c.onStdout), std::string::npos) << f.out;
    } else {
        EXPECT_EQ(f.out, "");
    }
    if (c.onStderr) {
        EXPECT_NE(f.err.find(c.onStderr), std::string::npos) << f.err;
    }
    // Nothing of the window system was touched.
    EXPECT_EQ(f.err.find("qt."), std::string::npos) << f.err;
}

// Without a display vadazu says so itself, naming the variables, and ends with status 1: no
// toolkit text about reinstalling, no abort.
TEST(NoDisplay, SaysSoAndEndsWithStatus1) {
    struct Row {
        const char* why;
        std::vector<std::string> env;
        const char* says;
    };
    for (const Row& r : {
             Row{"neither variable set", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
             Row{"a display nobody serves", {"DISPLAY=:93"}, "(DISPLAY=:93, WAYLAND_DISPLAY=)"},
         }) {
        TempDir dir;
        const Finished f = runWithoutDisplay({"--settings", (dir / "Paramet.ini").string()},
                                             milliseconds(10000), {}, r.env);
        ASSERT_TRUE(f.exitCode.has_value()) << r.why << ": did not end";
        EXPECT_EQ(*f.exitCode, 1) << r.why << "\n" << f.err;
        EXPECT_NE(f.err.find(std::string("vadazu: ")), std::string::npos) << f.err;
        EXPECT_NE(f.err.find(r.says), std::string::npos) << r.why << "\n" << f.err;
        EXPECT_EQ(f.err.find("Reinstalling"), std::string::npos) << r.why << "\n" << f.err;
    }
}

// Before the window system starts, the help and the first messages already follow the
// user's language.
TEST(CommandLineLanguage, HelpAndEarlyMessagesAreInTheUsersLanguage) {
    const Finished help = runWithoutDisplay({"--help"}, milliseconds(10000), "sr_RS.UTF-8");
    EXPECT_NE(help.out.find("Prikaži ovu pomoć i izađi."), std::string::npos) << help.out;
    // The parser's own words too: one language throughout.
    EXPECT_EQ(help.out.rfind("Upotreba: vadazu [opcije]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\nOpcije:\n"), std::string::npos) << help.out;
    for (const char* english : {"Usage:", "Options:", "[options]"})
        EXPECT_EQ(help.out.find(english), std::string::npos) << english << "\n" << help.out;
    const Finished unknown = runWithoutDisplay({"--bogus"}, milliseconds(10000), "sr_RS.UTF-8");
    EXPECT_NE(unknown.err.find("vadazu: Nepoznata opcija 'bogus'.\n"), std::string::npos)
        << unknown.err;
    const Finished noValue = runWithoutDisplay({"--send"}, milliseconds(10000), "sr_RS.UTF-8");
    EXPECT_NE(noValue.err.find("vadazu: Nedostaje vrednost posle '--send'.\n"), std::string::npos)
        << noValue.err;
    const Finished missing =
        runWithoutDisplay({"--send-file", "/nonexistent/text"}, milliseconds(10000), "sr_RS.UTF-8");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("Ne mogu da pročitam /nonexistent/text"), std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace vadazu::program_test

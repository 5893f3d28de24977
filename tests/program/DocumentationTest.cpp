// What README and the man page say about the command line is what --help says: the same
// options, none missing and none made up.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "tests/program/Harness.h"

namespace vadazu::program_test {
namespace {

using Names = std::set<std::string>;

// Every option name ("--settings", "-h") in `text`.
Names optionNames(const std::string& text) {
    static const std::regex kOption(R"((^|[^A-Za-z0-9-])(--?[a-z][a-z-]*))");
    Names names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[2]);
    return names;
}

std::string source(const char* path) {
    return readFile(std::filesystem::path(VADAZU_SOURCE_DIR) / path);
}

// The option column of --help: each line's text before its description.
Names fromHelp() {
    const Finished help = runWithoutDisplay({"--help"}, milliseconds(10000));
    EXPECT_EQ(help.exitCode, 0);
    Names names;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0)
            continue;
        const std::size_t gap = line.find("  ", 2);
        for (const std::string& n : optionNames(line.substr(2, gap - 2)))
            names.insert(n);
    }
    return names;
}

// The first cell of each row of the table under "## Command line".
Names fromReadme() {
    const std::string readme = source("README.md");
    const std::size_t from = readme.find("\n## Command line\n");
    EXPECT_NE(from, std::string::npos) << "README has no section \"Command line\"";
    const std::size_t to = readme.find("\n## ", from + 1);
    std::istringstream lines(readme.substr(from, to - from));
    Names names;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `-", 0) != 0)
            continue;
        for (const std::string& n : optionNames(line.substr(0, line.find(" | ", 2))))
            names.insert(n);
    }
    return names;
}

// The tag line of each entry (.TP) of the man page's OPTIONS.
Names fromManPage() {
    std::string man = source("packaging/vadazu.1");
    man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
    const std::size_t from = man.find("\n.SH OPTIONS\n");
    EXPECT_NE(from, std::string::npos) << "the man page has no OPTIONS";
    const std::size_t to = man.find("\n.SH ", from + 1);
    std::istringstream lines(man.substr(from, to - from));
    Names names;
    bool tag = false;
    for (std::string line; std::getline(lines, line);) {
        if (tag) {
            for (const std::string& n : optionNames(line))
                names.insert(n);
        }
        tag = line == ".TP";
    }
    return names;
}

std::string list(const Names& names) {
    std::string out;
    for (const std::string& n : names)
        out += n + " ";
    return out;
}

TEST(Documentation, ReadmeAndTheManPageNameTheOptionsOfHelp) {
    const Names help = fromHelp();
    ASSERT_TRUE(help.count("--settings") && help.count("-h")) << list(help);
    EXPECT_EQ(fromReadme(), help) << "README: " << list(fromReadme()) << "\n--help: " << list(help);
    EXPECT_EQ(fromManPage(), help)
        << "man page: " << list(fromManPage()) << "\n--help: " << list(help);
}

// Every key of section Tastovanje the program reads (its table in settings/SettingsFile.cpp) is
// in README's table of the settings file and in the man page.
TEST(Documentation, ReadmeAndTheManPageNameEveryKeyingKey) {
    const std::string table = source("settings/SettingsFile.cpp");
    static const std::regex kRow(R"re(\{"Tastovanje", "([A-Za-z]+)")re");
    Names keys;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), kRow);
         it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1]);
    ASSERT_GE(keys.size(), 5u) << "the key table was not found";
    const std::string readme = source("README.md");
    const std::string man = source("packaging/vadazu.1");
    for (const std::string& key : keys) {
        EXPECT_NE(readme.find("| `Tastovanje` `" + key + "`"), std::string::npos)
            << key << " is not in README's table";
        EXPECT_NE(man.find("\n.B " + key + "\n"), std::string::npos)
            << key << " is not in the man page";
    }
    EXPECT_NE(man.find(".B Tastovanje"), std::string::npos);
}

}  // namespace
}  // namespace vadazu::program_test

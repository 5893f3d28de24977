// The profile layer against fixture files: what a read returns, what a write leaves.
#include "settings/Profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

using namespace std::string_literals;
using profile::GetPrivateProfileString;

// Checks the INI layer byte by byte: reads against expected strings, writes against the whole file
// they leave. Two tables hold most of the cases, and the Table tests run each row on a path of its
// own in a temporary directory. Writes are gathered in a profile::Batch and reach the disk in one
// commit(), while WritePrivateProfileString does a single write by itself. The other tests cover
// what a row cannot show: how often a file is saved, which names are refused, and that written
// values read back unchanged.
struct ReadCase {
    const char* why;
    std::optional<std::string> file;  // nullopt: no file
    const char* section;
    const char* key;
    // Counts the terminator as well, so at most size - 1 characters come back.
    std::size_t size;
    std::string expected;  // the default is "dflt"
};

// Size 4 cuts 1234567890 to 123, and size 3 cuts the default dflt to df. The search stops at the
// first section of a name: Brzina in a second [paramet] is not found and the default comes back.
// An empty value counts as found. The NUL row needs the s suffix, as the string would otherwise
// end at its NUL, and the literals split before an e need the split because e would be read as one
// more hex digit.
const std::vector<ReadCase> kReads = {
    {"plain key", "[Paramet]\nBrzina=150\n", "Paramet", "Brzina", 10, "150"},
    {"section name in other case", "[PARAMET]\nBrzina=150\n", "Paramet", "Brzina", 10, "150"},
    {"key name in other case", "[Paramet]\nbRZINA=150\n", "Paramet", "Brzina", 10, "150"},
    {"blanks around name and value", "[Paramet]\n  Brzina \t=  150 \t\n", "Paramet", "Brzina", 10,
     "150"},
    {"blanks inside the brackets", "[ Paramet ]\nBrzina=150\n", "Paramet", "Brzina", 10, "150"},
    {"text after the bracket", "[Paramet] ; speed\nBrzina=150\n", "Paramet", "Brzina", 10, "150"},
    {"blanks inside the value stay", "[F-vadazu]\nF1-Vadazu=CQ  CQ  DE\n", "F-vadazu", "F1-vadazu",
     42, "CQ  CQ  DE"},
    {"quotes keep blanks", "[F-vadazu]\nF1-Vadazu=\"  CQ \"\n", "F-vadazu", "F1-Vadazu", 42,
     "  CQ "},
    {"only one pair of quotes goes", "[I]\nK=\"\"x\"\"\n", "I", "K", 20, "\"x\""},
    {"a lone quote stays", "[I]\nK=\"x\n", "I", "K", 20, "\"x"},
    {"a pair of quotes alone is empty", "[I]\nK=\"\"\n", "I", "K", 20, ""},
    {"a pair of quotes with blanks around it is empty", "[I]\nK = \"\" \n", "I", "K", 20, ""},
    {"empty value is not the default", "[I]\nK=\n", "I", "K", 20, ""},
    {"no file", std::nullopt, "Paramet", "Brzina", 10, "dflt"},
    {"no such section", "[Ident]\nBrzina=150\n", "Paramet", "Brzina", 10, "dflt"},
    {"no such key", "[Paramet]\nFrekvenc=700\n", "Paramet", "Brzina", 10, "dflt"},
    {"first key of a name wins", "[Paramet]\nBrzina=1\nBRZINA=2\n", "Paramet", "Brzina", 10, "1"},
    {"first section of a name wins", "[Paramet]\nX=1\n[Ident]\n[paramet]\nBrzina=9\n", "Paramet",
     "Brzina", 10, "dflt"},
    {"keys before any section belong to none", "Brzina=9\n[Paramet]\n", "Paramet", "Brzina", 10,
     "dflt"},
    {"a comment is not a key", "[Paramet]\n;Brzina=9\n", "Paramet", "Brzina", 10, "dflt"},
    {"a line without = is not a key", "[Paramet]\nBrzina\n", "Paramet", "Brzina", 10, "dflt"},
    {"value cut to size - 1", "[P]\nK=1234567890\n", "P", "K", 4, "123"},
    {"default cut to size - 1", "[P]\n", "P", "K", 3, "df"},
    {"size 1 leaves only the terminator", "[P]\nK=123\n", "P", "K", 1, ""},
    {"CR LF line ends", "[Paramet]\r\nBrzina=150\r\nFrekvenc=700\r\n", "Paramet", "Frekvenc", 10,
     "700"},
    {"lone CR line ends", "[Paramet]\rBrzina=150\rFrekvenc=700\r", "Paramet", "Frekvenc", 10,
     "700"},
    {"no line end at the end", "[Paramet]\nBrzina=150", "Paramet", "Brzina", 10, "150"},
    {"a NUL ends the value", "[P]\nK=12\0 34\n"s, "P", "K", 10, "12"},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF[Paramet]\nBrzina=150\n", "Paramet", "Brzina", 10,
     "150"},
    {"bytes kept as they are",
     "[Ident]\nOperator=\xC4\x90or\xC4\x91"
     "e \xE8\n",
     "Ident", "Operator", 20,
     "\xC4\x90or\xC4\x91"
     "e \xE8"},
};

TEST(ProfileRead, Table) {
    TempDir dir;
    int n = 0;
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.why);
        // A new name for each row, so the row without a file cannot find the file of an earlier
        // one.
        const std::string path = dir.file("case" + std::to_string(n++) + ".ini");
        if (c.file)
            writeBytes(path, *c.file);
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", c.size, path), c.expected);
    }
}

TEST(ProfileRead, DirectoryAndUnreadableFilesReadAsMissing) {
    TempDir dir;
    // A directory under the file's name exists but cannot be read as a file, and has to give the
    // default just as a missing file does.
    std::filesystem::create_directory(dir.file("Paramet.ini"));
    EXPECT_EQ(GetPrivateProfileString("Paramet", "Brzina", "d", 10, dir.file("Paramet.ini")), "d");
}

// The writes go into one batch in the order listed, and after is the whole file, so a row also
// proves that no other byte changed. With before at nullopt there is no file and the commit has to
// create it.
struct WriteCase {
    const char* why;
    std::optional<std::string> before;
    std::vector<profile::Write> writes;
    std::string after;
};

// Names match without regard to case and the first match is the one written: L=5 goes into the
// first [P], after K=2, though a later [P] has an L. A replaced value loses the blanks behind it,
// but the text in front of it stays. Values are quoted if a read would strip something: CQ with
// blanks around it gets quotes, a"b does not. Each CR or LF in a value becomes one blank, so CR LF
// leaves two.
const std::vector<WriteCase> kWrites = {
    {"in place; every other byte kept",
     "; station\r\n[Paramet]\r\nBrzina = 140  \r\nFrekvenc=700\r\n\r\n[Other]\r\nx\r\n",
     {{"Paramet", "Brzina", "60"}},
     "; station\r\n[Paramet]\r\nBrzina = 60\r\nFrekvenc=700\r\n\r\n[Other]\r\nx\r\n"},
    {"a small-v write replaces the capital-V key",
     "[F-vadazu]\nF1-Vadazu=CQ\nF2-Vadazu=TEST\n",
     {{"F-vadazu", "F1-vadazu", "QRZ?"}},
     "[F-vadazu]\nF1-Vadazu=QRZ?\nF2-Vadazu=TEST\n"},
    {"a missing key goes after the section's last key",
     "[Paramet]\nBrzina=60\n; end\n\n[Ident]\nQTH=Nis\n",
     {{"Paramet", "Frekvenc", "700"}},
     "[Paramet]\nBrzina=60\nFrekvenc=700\n; end\n\n[Ident]\nQTH=Nis\n"},
    {"a comment line with = is no key: the new key goes after the last real one",
     "[Paramet]\nBrzina=60\n;Frekvenc=1\n  ; Zvuk = 0\n\n[Ident]\n",
     {{"Paramet", "Frekvenc", "700"}},
     "[Paramet]\nBrzina=60\nFrekvenc=700\n;Frekvenc=1\n  ; Zvuk = 0\n\n[Ident]\n"},
    {"a section without keys gets the key after its section line",
     "[Paramet]\n\n[Ident]\n",
     {{"Paramet", "Brzina", "60"}},
     "[Paramet]\nBrzina=60\n\n[Ident]\n"},
    {"a missing section goes at the end after a blank line",
     "[Paramet]\nBrzina=60\n",
     {{"Ident", "QTH", "Nis"}},
     "[Paramet]\nBrzina=60\n\n[Ident]\nQTH=Nis\n"},
    {"last line without a line end",
     "[Paramet]\nBrzina=60",
     {{"Paramet", "Frekvenc", "700"}, {"Ident", "QTH", "Nis"}},
     "[Paramet]\nBrzina=60\nFrekvenc=700\n\n[Ident]\nQTH=Nis\n"},
    {"replacing the last value adds no line end",
     "[Paramet]\nBrzina=60",
     {{"Paramet", "Brzina", "100"}},
     "[Paramet]\nBrzina=100"},
    {"new lines take the file's line ends",
     "[Paramet]\r\nBrzina=60\r\n",
     {{"Paramet", "Frekvenc", "700"}, {"Ident", "QTH", "Nis"}},
     "[Paramet]\r\nBrzina=60\r\nFrekvenc=700\r\n\r\n[Ident]\r\nQTH=Nis\r\n"},
    {"only the first of duplicate keys and sections is written",
     "[P]\nK=1\nK=2\n[P]\nK=3\nL=4\n",
     {{"P", "K", "9"}, {"p", "L", "5"}},
     "[P]\nK=9\nK=2\nL=5\n[P]\nK=3\nL=4\n"},
    {"the later of two writes of a key wins",
     "[P]\n",
     {{"P", "K", "1"}, {"P", "k", "2"}},
     "[P]\nK=2\n"},
    {"values that reading would change are quoted",
     "[F]\n",
     {{"F", "A", " CQ "}, {"F", "B", "\"x\""}, {"F", "C", "a\"b"}, {"F", "D", ""}},
     "[F]\nA=\" CQ \"\nB=\"\"x\"\"\nC=a\"b\nD=\n"},
    {"line breaks in a value cannot split the line",
     "[F]\n",
     {{"F", "A", "one\r\n[Paramet]\nBrzina=1"}},
     "[F]\nA=one  [Paramet] Brzina=1\n"},
    {"a new file: sections and keys in the order written",
     std::nullopt,
     {{"Paramet", "Brzina", "60"},
      {"F-vadazu", "F1-vadazu", "CQ"},
      {"Ident", "QTH", "Nis"},
      {"Paramet", "Frekvenc", "700"}},
     "[Paramet]\nBrzina=60\nFrekvenc=700\n\n[F-vadazu]\nF1-vadazu=CQ\n\n[Ident]\nQTH=Nis\n"},
};

TEST(ProfileWrite, Table) {
    TempDir dir;
    int n = 0;
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.file("case" + std::to_string(n++) + ".ini");
        if (c.before)
            writeBytes(path, *c.before);
        profile::Batch batch(path);
        for (const auto& w : c.writes)
            batch.write(w.section, w.key, w.value);
        ASSERT_TRUE(batch.commit()) << batch.commit().message;
        EXPECT_EQ(readBytes(path), c.after);
    }
}

TEST(ProfileWrite, ABatchIsCommittedOnceAndNotAtAllWhenNothingChanges) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Paramet]\nBrzina=60\n");
    int commits = 0;
    // Counts saves by their CreateTemp step; returning 0 lets the save go on.
    SaveHooks count{[&](SaveStep s) {
        if (s == SaveStep::CreateTemp)
            ++commits;
        return 0;
    }};
    profile::Batch batch(path);
    for (int i = 0; i < 11; ++i)
        batch.write("Paramet", "K" + std::to_string(i), "v");
    ASSERT_TRUE(batch.commit(count));
    EXPECT_EQ(commits, 1);

    const FileStamp before = stamp(path);
    profile::Batch same(path);
    // The same value under names in another case changes nothing, so commit() has to report
    // success without saving, and the stamp stays the same.
    same.write("PARAMET", "brzina", "60");
    ASSERT_TRUE(same.commit(count));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(stamp(path), before);
}

TEST(ProfileWrite, InvalidNamesAreRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[P]\n");
    // Such names would read back as something else: a=b as the key a, a leading blank would be
    // stripped, [K would look like a section line and ;K like a comment, and a line break would
    // start a new section. The s suffix keeps the NUL in the last key.
    for (const auto& [section, key] :
         std::vector<std::pair<std::string, std::string>>{{"P", "a=b"},
                                                          {"P", ""},
                                                          {"P", " K"},
                                                          {"P", "[K"},
                                                          {"P", ";K"},
                                                          {"a]b", "K"},
                                                          {"P\n[Q", "K"},
                                                          {"", "K"},
                                                          {"P", "K\0"s}}) {
        SCOPED_TRACE(section + "/" + key);
        const SaveResult r = profile::WritePrivateProfileString(section, key, "v", path);
        EXPECT_FALSE(r);
        EXPECT_NE(r.message.find(path), std::string::npos);
        EXPECT_EQ(readBytes(path), "[P]\n");
    }
}

TEST(ProfileWrite, WhatIsWrittenReadsBack) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    // Blanks at the ends and a pair of outer quotes come back only because the write adds quotes
    // of its own. The last value is not valid UTF-8 and has to pass through byte for byte.
    for (const std::string value :
         {"", " ", "  lead", "trail\t", "\"\"", "\"", "\"q\"", "a=b;c", "[x]",
          "\xC4\x90or\xC4\x91"
          "e",
          "x\xE8"}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(profile::WritePrivateProfileString("Ident", "Operator", value, path));
        // The default differs from every value in the list, so an empty value that got lost would
        // show up as dflt.
        EXPECT_EQ(GetPrivateProfileString("Ident", "Operator", "dflt", 100, path), value);
    }
}

}  // namespace
}  // namespace vadazu::test

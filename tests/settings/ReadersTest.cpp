// The readers: what each returns for the settings window and for LoadSettings.
#include <gtest/gtest.h>

#include "settings/SettingsFile.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

using namespace std::string_literals;

// Checks the values SettingsFile hands out, from contents held in memory and, for the settings
// window and for saving, from files in a temporary directory. A message is read in two forms at
// once: up to 41 characters for the window and at most 40 for loading. The other single values are
// cut to the size their reader allows, counted in decoded characters. Device settings fall back to
// defaults, and one test saves a file to see that the paddle setting passes through SaveSettings
// unchanged.
SettingsFile fileWith(const std::string& section, const std::string& line) {
    return SettingsFile::fromContents("[" + section + "]\n" + line + "\n");
}

// Runs through 26 code points from first and then starts again, so 41 characters from A end in O
// and a cut in the wrong place shows.
Text chars(std::size_t n, char32_t first = U'A') {
    Text t;
    for (std::size_t i = 0; i < n; ++i)
        t.push_back(static_cast<char32_t>(first + i % 26));
    return t;
}

std::string ascii(const Text& t) {
    return toUtf8(t);
}

TEST(ReadMessage, TwoPassRead) {
    const Text forty = chars(40);
    const Text fortyOne = chars(41);
    const Text fortyFive = chars(45);
    struct Case {
        const char* why;
        std::optional<std::string> line;  // nullopt: no key
        Text window;                      // the first read, shown by the settings window
        Text loaded;                      // what LoadSettings loads
    };
    // With 45 letters the window gets 41 and loading gets 40. Forty letters, a blank and XYZ give
    // the window the letters and the blank, and loading the letters alone. Text behind 41 blanks
    // lies past the window's cut, so that message loads empty.
    const Case cases[] = {
        {"40 characters load whole", "F1-Vadazu=" + ascii(forty), forty, forty},
        {"41 characters load as their first 40", "F1-Vadazu=" + ascii(fortyOne), fortyOne, forty},
        {"45 characters load as their first 40", "F1-Vadazu=" + ascii(fortyFive),
         fortyFive.substr(0, 41), forty},
        // The 41st character is a blank: still the first 40, none of them lost.
        {"41st character a blank", "F1-Vadazu=" + ascii(chars(40)) + " XYZ", chars(40) + U" ",
         chars(40)},
        {"blanks between words kept", "F1-Vadazu=CQ  CQ   DE YU1AA", U"CQ  CQ   DE YU1AA",
         U"CQ  CQ   DE YU1AA"},
        {"quoted blanks at the end kept", "F1-Vadazu=\"CQ  \"", U"CQ  ", U"CQ  "},
        {"empty value", "F1-Vadazu=", U"", U""},
        {"missing key", std::nullopt, U"", U""},
        {"41 blanks load empty", "F1-Vadazu=\"" + std::string(45, ' ') + "\"", Text(41, U' '), U""},
        {"blanks and then text past 41", "F1-Vadazu=\"" + std::string(41, ' ') + "CQ\"",
         Text(41, U' '), U""},
        {"a lower-case key reads the same", "f1-vadazu=TEST", U"TEST", U"TEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A row without a line gets the unrelated key X, so the section exists but the message key
        // does not.
        const SettingsFile f = fileWith("F-vadazu", c.line.value_or("X=1"));
        const MessageRead m = f.ReadMessage(1);
        EXPECT_EQ(m.profileBuffer, c.window);
        EXPECT_EQ(m.trimmedValue, c.loaded);
    }
}

TEST(ReadMessage, EachMessageHasItsKey) {
    // The keys have a small v here and a capital V in most rows above; both are found.
    const SettingsFile f = SettingsFile::fromContents(
        "[F-vadazu]\nF1-vadazu=one\nF2-vadazu=two\nF3-vadazu=three\nF4-vadazu=four\n"
        "F5-vadazu=five\nF6-vadazu=six\n");
    EXPECT_EQ(f.ReadMessage(1).trimmedValue, U"one");
    EXPECT_EQ(f.ReadMessage(2).trimmedValue, U"two");
    EXPECT_EQ(f.ReadMessage(3).trimmedValue, U"three");
    EXPECT_EQ(f.ReadMessage(4).trimmedValue, U"four");
    EXPECT_EQ(f.ReadMessage(5).trimmedValue, U"five");
    EXPECT_EQ(f.ReadMessage(6).trimmedValue, U"six");
}

// Positions count from 1, which leaves 0 to mean that all 41 are blank.
TEST(FindValueEnd, LastNonBlankOfTheFirst41) {
    Text buffer(42, U' ');
    EXPECT_EQ(FindValueEnd(buffer), 0);
    // A NUL counts as a non-blank, which is why an empty value ends at 1 and not at 0.
    buffer[0] = U'\0';
    EXPECT_EQ(FindValueEnd(buffer), 1);  // the terminator of an empty value
    buffer[41] = U'X';
    EXPECT_EQ(FindValueEnd(buffer), 1);  // position 42 is never looked at
    // Index 40 is position 41, the last one looked at; a terminator stands there after a value of
    // 40 characters.
    buffer[40] = U'\0';
    EXPECT_EQ(FindValueEnd(buffer), 41);
}

TEST(SingleReads, CutToTheirBuffers) {
    struct Case {
        const char* why;
        std::string file;
        Text (SettingsFile::*reader)() const;
        Text expected;
    };
    // A speed of ten digits comes back as nine. Fifteen characters from U+0110 on take 30 bytes
    // and are still not cut. The byte E8 followed by a blank is not valid UTF-8, so the bytes of
    // that value stand for the characters of the same number, as FF does for U+00FF.
    const Case cases[] = {
        {"speed cut to 9", "[Paramet]\nBrzina=1234567890\n", &SettingsFile::ReadSpeed,
         U"123456789"},
        {"frequency", "[Paramet]\nFrekvenc= 700 \n", &SettingsFile::ReadFrequency, U"700"},
        {"callsign of 25 shows 19", "[Ident]\nPozznak=" + ascii(chars(25)) + "\n",
         &SettingsFile::ReadCallsign, chars(19)},
        {"callsign of 15 whole", "[Ident]\nPozznak=" + ascii(chars(15)) + "\n",
         &SettingsFile::ReadCallsign, chars(15)},
        {"operator of 15 whole", "[Ident]\nOperator=" + ascii(chars(15)) + "\n",
         &SettingsFile::ReadOperator, chars(15)},
        {"operator of 16 shows 15", "[Ident]\nOperator=" + ascii(chars(16)) + "\n",
         &SettingsFile::ReadOperator, chars(15)},
        {"location of 15 whole", "[Ident]\nQTH=" + ascii(chars(15)) + "\n", &SettingsFile::ReadQth,
         chars(15)},
        {"sizes count characters, not bytes",
         "[Ident]\nOperator=" + ascii(chars(15, U'\u0110')) + "\n", &SettingsFile::ReadOperator,
         chars(15, U'\u0110')},
        {"UTF-8 decoded", "[Ident]\nQTH=Ni\xC5\xA1\n", &SettingsFile::ReadQth, U"Ni\u0161"},
        {"other bytes as Latin-1", "[Ident]\nQTH=Ni\xE8 \xFF\n", &SettingsFile::ReadQth,
         U"Ni\u00E8 \u00FF"},
        {"missing reads empty", "[Ident]\n", &SettingsFile::ReadQth, U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The parentheses around the member access are needed because a call binds tighter than .*
        // does.
        EXPECT_EQ((SettingsFile::fromContents(c.file).*c.reader)(), c.expected);
    }
}

TEST(DeviceSettings, DefaultsAndTrimmedValues) {
    const DeviceSettings none = SettingsFile::fromContents("[Paramet]\nBrzina=1\n").devices();
    EXPECT_EQ(none.lpt, (std::array<std::string, 3>{"sim", "sim", "sim"}));
    EXPECT_EQ(none.ton, "auto");
    EXPECT_EQ(none.zapis, "");
    EXPECT_EQ(none.mreza, "127.0.0.1:6789");
    EXPECT_EQ(none.mrezaDozvoljeni, "");
    // Mreza tells missing from empty: no key gives the default address, an empty one stays empty.
    // An empty LPT key, as lpt2 below, becomes sim instead.
    EXPECT_EQ(SettingsFile::fromContents("[Uredjaji]\nMreza= \n").devices().mreza, "")
        << "an empty control port is off, not the default";

    const DeviceSettings set = SettingsFile::fromContents(
                                   "[uredjaji]\nLPT1 = serial:/dev/ttyUSB0 \nlpt2=\n"
                                   "LPT3=parport:/dev/parport0\nTON=pcspeaker\n"
                                   "Zapis=\"/home/op/keying log.txt\"\n"
                                   "mreza = 0.0.0.0:7000\nMrezaDozvoljeni=10.0.0.2, 10.0.0.3\n")
                                   .devices();
    EXPECT_EQ(set.lpt,
              (std::array<std::string, 3>{"serial:/dev/ttyUSB0", "sim", "parport:/dev/parport0"}));
    EXPECT_EQ(set.ton, "pcspeaker");
    EXPECT_EQ(set.zapis, "/home/op/keying log.txt");
    EXPECT_EQ(set.mreza, "0.0.0.0:7000");
    EXPECT_EQ(set.mrezaDozvoljeni, "10.0.0.2, 10.0.0.3");

    TempDir dir;
    EXPECT_EQ(readDeviceSettings(dir.file("missing.ini")).ton, "auto");
}

// Rucica as written, trimmed; missing or empty the default. Its forms are checked where the
// paddle is chosen (a bad one is told there and the port is used).
TEST(DeviceSettings, ThePaddleInputIsReadAndNeverSaved) {
    struct Row {
        const char* why;
        std::string file;
        std::string rucica;
    };
    for (const Row& r : {
             Row{"missing", "[Uredjaji]\nLPT1=sim\n", "port"},
             Row{"empty", "[Uredjaji]\nRucica=\n", "port"},
             Row{"keyboard, blanks around", "[Uredjaji]\nRucica = keyboard \n", "keyboard"},
             Row{"key and section without regard to case", "[UREDJAJI]\nrucica=KEYBOARD\n",
                 "KEYBOARD"},
             Row{"a serial port", "[Uredjaji]\nRucica=serial:/dev/serial/by-id/usb-FTDI-if00\n",
                 "serial:/dev/serial/by-id/usb-FTDI-if00"},
             Row{"a bad value comes as written", "[Uredjaji]\nRucica=midi\n", "midi"},
             Row{"another section's key", "[Paramet]\nRucica=keyboard\n", "port"},
         }) {
        // The value keeps its own case, as KEYBOARD shows, even though key and section names
        // ignore case.
        EXPECT_EQ(SettingsFile::fromContents(r.file).devices().rucica, r.rucica) << r.why;
    }
    // A save leaves it as it was, and adds it to no file.
    TempDir dir;
    // One file has the key and one lacks it, since a save must neither drop it nor add it.
    for (const std::string devices : {"[Uredjaji]\nRucica=keyboard\n", "[Uredjaji]\nLPT1=sim\n"}) {
        const std::string path = dir.file("Paramet.ini");
        writeBytes(path, "[Paramet]\nBrzina=60\n" + devices);
        ASSERT_TRUE(SaveSettings(path, readSettingsWindowValues(path)));
        const std::string saved = readBytes(path);
        const std::size_t at = saved.find("[Uredjaji]");
        ASSERT_NE(at, std::string::npos);
        // The one character beyond devices is the blank line that parts this section from what the
        // save adds after it.
        EXPECT_EQ(saved.substr(at, devices.size() + 1), devices + "\n");
        // Looks only behind the devices block, so a key that belongs there is not taken for an
        // added one.
        EXPECT_EQ(saved.find("Rucica", at + devices.size()), std::string::npos);
    }
}

TEST(SettingsWindowValues, BoxesGetTheFirstReads) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path,
               "[Paramet]\nBrzina=abc\nFrekvenc=450\n[F-vadazu]\nF2-Vadazu=" + ascii(chars(45)) +
                   "\n[Ident]\nPozznak=YU1AA\nOperator=" + ascii(chars(15)) + "\nQTH=Nis\n");
    const SettingsValues v = readSettingsWindowValues(path);
    // The text comes as written, number or not; replacing abc with a default is left to the load.
    EXPECT_EQ(v.speed, U"abc");
    EXPECT_EQ(v.frequency, U"450");
    EXPECT_EQ(v.messages[0], U"");
    // 41 of the 45 characters, one more than LoadSettings keeps, because the window takes the
    // first read.
    EXPECT_EQ(v.messages[1], chars(41));
    EXPECT_EQ(v.callsign, U"YU1AA");
    EXPECT_EQ(v.operatorName, chars(15));
    EXPECT_EQ(v.qth, U"Nis");
}

}  // namespace
}  // namespace vadazu::test

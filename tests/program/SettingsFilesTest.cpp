// Damaged and hostile settings files: the program starts, tells the operator once (one message
// box) where there is something to tell, and keys "e" with a safe unit.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;

constexpr std::string_view kGood = "[Paramet]\nBrzina=170\nFrekvenc=700\n";  // a unit of 30 ms

std::string garbage(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string speed(std::string_view value) {
    return "[Paramet]\nBrzina=" + std::string(value) + "\nFrekvenc=700\n";
}

struct FileCase {
    std::string_view name;
    // Writes the file into `dir`, `devices` being a valid section that names the record;
    // returns the path given to --settings.
    fs::path (*make)(const fs::path& dir, const std::string& devices);
    double unitMs;  // the key-down span of "e"; negative where the file cannot name a record
    bool message;   // one message box, or none
    bool asNobody = false;
};

fs::path ini(const fs::path& dir, std::string_view text) {
    writeFile(dir / "Paramet.ini", text);
    return dir / "Paramet.ini";
}

const FileCase kFileCases[] = {
    // Lines that are neither sections nor keys are skipped; the speed is then missing.
    {"BinaryGarbageThenDevices",
     [](const fs::path& d, const std::string& dev) { return ini(d, garbage(65536) + "\n" + dev); },
     60, true},
    {"BinaryGarbageAroundGoodLines",
     [](const fs::path& d, const std::string& dev) {
         return ini(d, garbage(32768) + "\n" + dev + std::string(kGood) + garbage(32768));
     },
     30, false},
    {"FiftyMegabytesWithTheDevicesAtTheEnd",
     [](const fs::path& d, const std::string& dev) {
         const std::string line =
             "Kljuc=0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n";
         std::string text = std::string(kGood) + "[Smece]\n";
         text.reserve((50u << 20) + line.size() + dev.size() + text.size());
         while (text.size() < (50u << 20))
             text += line;
         return ini(d, text + dev);
     },
     30, false},
    {"MegabyteLineBeforeTheSpeed",
     [](const fs::path& d, const std::string& dev) {
         return ini(d, "[Paramet]\nJunk=" + std::string(1u << 20, 'x') +
                           "\nBrzina=170\nFrekvenc=700\n" + dev);
     },
     30, false},
    // A number far out of range: the nearest good speed, 200.
    {"MegabyteSpeedValue",
     [](const fs::path& d, const std::string& dev) {
         return ini(d, speed(std::string(1u << 20, '9')) + dev);
     },
     0, true},
    // A NUL ends a value, as in the Windows profile functions: the tone is then 7 Hz.
    {"NulBytes",
     [](const fs::path& d, const std::string& dev) {
         return ini(d, std::string("[Paramet]\nJunk=a\0b\0c\nBrzina=170\nFrekvenc=7\0"
                                   "00\n"sv) +
                           dev);
     },
     30, true},
    {"NoLineEndAfterTheLastLine",
     [](const fs::path& d, const std::string& dev) {
         std::string good(kGood);
         good.pop_back();
         return ini(d, dev + good);
     },
     30, false},
    {"CarriageReturnsOnly",
     [](const fs::path& d, const std::string& dev) {
         std::string text = dev + std::string(kGood);
         for (char& c : text)
             c = c == '\n' ? '\r' : c;
         return ini(d, text);
     },
     30, false},
    // One line: the section header takes it all, so neither the record nor the speed is read.
    {"NoLineEndsAtAll",
     [](const fs::path& d, const std::string&) {
         return ini(d, "[Paramet] Brzina=170 Frekvenc=700 [Uredjaji] Ton=off");
     },
     -1, true},
    // The first section and the first key win.
    {"DuplicateSectionsAndKeys",
     [](const fs::path& d, const std::string& dev) {
         return ini(d, "[Paramet]\nBrzina=170\nBrzina=100\nFrekvenc=700\n" + dev +
                           "[Paramet]\nBrzina=120\n[Uredjaji]\nZapis=" +
                           (d / "other.txt").string() + "\n");
     },
     30, false},
    {"NamesInOtherCases",
     [](const fs::path& d, const std::string& dev) {
         std::string devices = dev;
         devices.replace(devices.find("[Uredjaji]"), 10, "[UREDJAJI]");
         devices.replace(devices.find("Zapis"), 5, "zAPIS");
         return ini(d, "[pARAMET]\nbrzina=170\nFREKVENC=700\n" + devices);
     },
     30, false},
    {"SymbolicLinkToAGoodFile",
     [](const fs::path& d, const std::string& dev) {
         fs::create_directories(d / "real");
         writeFile(d / "real" / "settings.ini", std::string(kGood) + dev);
         fs::create_symlink("real/settings.ini", d / "Paramet.ini");
         return d / "Paramet.ini";
     },
     30, false},
    {"DanglingSymbolicLink",
     [](const fs::path& d, const std::string&) {
         fs::create_symlink("nowhere.ini", d / "Paramet.ini");
         return d / "Paramet.ini";
     },
     -1, true},
    {"Directory",
     [](const fs::path& d, const std::string&) {
         fs::create_directories(d / "Paramet.ini");
         return d / "Paramet.ini";
     },
     -1, true},
    // Reading either would never end.
    {"NamedPipe",
     [](const fs::path& d, const std::string&) {
         mkfifo((d / "Paramet.ini").c_str(), 0644);
         return d / "Paramet.ini";
     },
     -1, true},
    {"SymbolicLinkToDevZero",
     [](const fs::path& d, const std::string&) {
         fs::create_symlink("/dev/zero", d / "Paramet.ini");
         return d / "Paramet.ini";
     },
     -1, true},
    {"NoPermission",
     [](const fs::path& d, const std::string& dev) {
         const fs::path p = ini(d, std::string(kGood) + dev);
         chmod(p.c_str(), 0);
         return p;
     },
     -1, true, true},
    // The record itself cannot be kept: told, and keying goes on.
    {"RecordFileIsADirectory",
     [](const fs::path& d, const std::string&) {
         fs::create_directories(d / "records");
         return ini(d, std::string(kGood) + "[Uredjaji]\nZapis=" + (d / "records").string() +
                           "\nTon=off\n");
     },
     -1, true},
    // Values: the nearest good speed, or the default 140 where there is no number.
    {"SpeedNotANumber",
     [](const fs::path& d, const std::string& dev) { return ini(d, speed("abc") + dev); }, 60,
     true},
    {"SpeedEmpty",
     [](const fs::path& d, const std::string& dev) { return ini(d, speed("") + dev); }, 60, true},
    {"SpeedAboveRange",
     [](const fs::path& d, const std::string& dev) { return ini(d, speed("500") + dev); }, 0, true},
    {"SpeedZero",
     [](const fs::path& d, const std::string& dev) { return ini(d, speed("0") + dev); }, 199, true},
    {"SpeedNegative",
     [](const fs::path& d, const std::string& dev) { return ini(d, speed("-5") + dev); }, 199,
     true},
    {"SpeedWithBlanks",
     [](const fs::path& d, const std::string& dev) { return ini(d, speed("  170  ") + dev); }, 30,
     false},
    {"SpeedQuoted",
     [](const fs::path& d, const std::string& dev) { return ini(d, speed("\"170\"") + dev); }, 30,
     false},
};

class SettingsFileTest : public ProgramTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileTest, StartsTellsOnceAndKeysWithSafeValues) {
    const FileCase& c = GetParam();
    if (c.asNobody && geteuid() == 0 && !nobodyUid())
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to lack the permission";
    const fs::path settings = c.make(dir_.path(), devices());
    ASSERT_NO_FATAL_FAILURE(start({settings, "e", c.asNobody}));

    if (c.unitMs >= 0) {
        // 192, then "e": 2, 2, 3, 2, 0, 0.
        ASSERT_TRUE(record_.waitForMore(7, milliseconds(5000))) << record_.dump();
        const std::vector<RecordLine>& l = record_.lines();
        EXPECT_EQ(l[0].value, 192);
        EXPECT_EQ(l[3].value, 3);
        EXPECT_EQ(l[4].value, 2);
        // Which unit it keys with, not how exactly: the units here differ by 30 ms or more.
        EXPECT_NEAR(ms(l[4].us - l[3].us), c.unitMs, 5) << "key-down span of \"e\"";
    }
    if (c.message) {
        EXPECT_NE(client_->waitForWindow("vadazu", milliseconds(3000)), 0u)
            << "no message box for the operator";
    }
    EXPECT_EQ(client_->windows("vadazu").size(), c.message ? 1u : 0u) << "message boxes";

    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    if (c.unitMs < 0) {
        EXPECT_FALSE(fs::exists(recordPath()));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& p) {
                             return std::string(p.param.name);
                         });

// Needs each message to the operator also on stderr, one line "vadazu: <message>": a message
// box shows no text to X, and a file the program cannot read has the side-tone message with it.
class MessageTextTest : public SettingsFileTest {};

TEST_P(MessageTextTest, NamesTheFileOnceInItsMessage) {
    const FileCase& c = GetParam();
    if (c.asNobody && geteuid() == 0 && !nobodyUid())
        GTEST_SKIP() << "running as root and there is no user \"nobody\" to lack the permission";
    const fs::path settings = c.make(dir_.path(), devices());
    ASSERT_NO_FATAL_FAILURE(start({settings, {}, c.asNobody}));
    if (c.message) {
        EXPECT_NE(client_->waitForWindow("vadazu", milliseconds(3000)), 0u);
    }
    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    // The line that says at start which file is in use does not count: it is no message.
    std::string errors = program_->errors();
    const std::string inUse = "vadazu: settings file: " + settings.string() + "\n";
    if (const std::size_t at = errors.find(inUse); at != std::string::npos)
        errors.erase(at, inUse.size());
    std::size_t count = 0;
    for (std::size_t at = 0; (at = errors.find(settings.string(), at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, c.message ? 1u : 0u) << errors;
}

// Zapis naming a FIFO that nobody reads: today the program blocks in open() at start-up, before
// it listens for SIGTERM. Enable once the record file is opened without blocking.
const FileCase kHangingRecords[] = {
    {"RecordFileIsANamedPipe",
     [](const fs::path& d, const std::string&) {
         mkfifo((d / "pipe").c_str(), 0644);
         return ini(
             d, std::string(kGood) + "[Uredjaji]\nZapis=" + (d / "pipe").string() + "\nTon=off\n");
     },
     -1, true},
};

INSTANTIATE_TEST_SUITE_P(RecordFiles, SettingsFileTest, ::testing::ValuesIn(kHangingRecords),
                         [](const ::testing::TestParamInfo<FileCase>& p) {
                             return std::string(p.param.name);
                         });

std::vector<FileCase> someCases() {
    std::vector<FileCase> some;
    for (const FileCase& c : kFileCases) {
        for (std::string_view n : {"Directory", "NoPermission", "SpeedNotANumber", "SpeedQuoted"}) {
            if (c.name == n)
                some.push_back(c);
        }
    }
    return some;
}

INSTANTIATE_TEST_SUITE_P(Files, MessageTextTest, ::testing::ValuesIn(someCases()),
                         [](const ::testing::TestParamInfo<FileCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace vadazu::program_test

// Damaged and hostile settings files: the program starts, tells the operator at most once,
// keys with safe values, never changes the file by loading, and a save either works or says
// it failed and leaves the file as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "settings/IniSettingsStore.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

using namespace std::string_literals;

// Rows of a table each make one file and state what start-up and a later save must do with it. A
// single test takes every row through the same path: make the file, start a keyer on it, compare
// the state and messages, then call SaveSettings on the same path and, if that works, let the
// keyer read the file again. Stamps taken around the load and around a refused save show whether
// the file was touched. A second test saves into the 50 MB file and compares the result byte by
// byte.
const std::string kGood =
    "[Paramet]\nBrzina=150\nFrekvenc=800\n[F-vadazu]\nF1-Vadazu=CQ\nF2-Vadazu=\nF3-Vadazu=\n"
    "F4-Vadazu=\nF5-Vadazu=\nF6-Vadazu=\n[Ident]\nPozznak=YU1AA\nOperator=\nQTH=\n";

std::string garbage(std::size_t size) {
    std::string s(size, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the shift takes the byte from the high bits, which vary
    // better than the low ones of such a generator.
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return s;
}

// A sound file followed by 50 MB of comments, junk sections and keys, and a second
// [Paramet] that must not count.
std::string fiftyMegabytes() {
    std::string block;
    for (int n = 0; block.size() < (64u << 10); ++n) {
        block += "; filler line " + std::to_string(n) + " ------------------------------------\n";
        // Every 64th line opens a junk section with its own Brzina, such as 64 or 128. A reader
        // that matched the key without its section would pick up one of these speeds.
        if (n % 64 == 0)
            block += "[junk" + std::to_string(n) + "]\nBrzina=" + std::to_string(n) + "\n";
    }
    std::string s = kGood;
    s.reserve((50u << 20) + block.size() + 64);
    // Whole blocks are added until the size reaches 50 MiB, so the result overshoots by less than
    // one block.
    while (s.size() < (50u << 20))
        s += block;
    return s + "[Paramet]\nBrzina=7\nFrekvenc=7\n";
}

struct Hostile {
    const char* why;
    std::function<void(const std::string& path)> make;
    int speed;
    int frequency;
    // True means exactly one message at start-up, false means none.
    bool told;
    bool saves;
    bool needsPermissions = false;  // meaningless as root
};

const std::vector<Hostile> kHostile = {
    {"binary garbage", [](const std::string& p) { writeBytes(p, garbage(4096)); }, 140, 700, true,
     true},
    {"a file of 50 MB", [](const std::string& p) { writeBytes(p, fiftyMegabytes()); }, 150, 800,
     false, true},
    {"lines of 1 MB",
     [](const std::string& p) {
         writeBytes(p, "[Paramet]\nBrzina=" + std::string(1u << 20, '9') +
                           "\nFrekvenc=800\n[F-vadazu]\nF1-Vadazu=" + std::string(1u << 20, 'A') +
                           "\n");
     },
     200, 800, true, true},
    {"NUL bytes",
     [](const std::string& p) {
         // The s suffix keeps the whole literal, where a plain C string would end at the first
         // NUL. The literal is split before 150 because "\0150" would be read as the octal escape
         // \015 followed by a 0.
         writeBytes(p,
                    "[Paramet]\nBrzina=\0\0"
                    "150\nFrekvenc=800\0\n"s);
     },
     140, 800, true, true},
    {"no line ends",
     [](const std::string& p) { writeBytes(p, "[Paramet] Brzina=150 Frekvenc=800 [Ident]"); }, 140,
     700, true, true},
    {"duplicate sections and keys",
     [](const std::string& p) {
         // The first occurrence wins both within a section and between sections: 150 stands
         // against 10, and 800 against the 100 in the second [Paramet].
         writeBytes(p, "[Paramet]\nBrzina=150\nBrzina=10\nFrekvenc=800\n[Paramet]\nFrekvenc=100\n");
     },
     150, 800, false, true},
    {"names in other cases",
     [](const std::string& p) { writeBytes(p, "[PARAMET]\nBRZINA=150\nfrekvenc=800\n"); }, 150, 800,
     false, true},
    {"an empty file", [](const std::string& p) { writeBytes(p, ""); }, 140, 700, true, true},
    {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, 140, 700, true,
     false},
    {"a symbolic link",
     [](const std::string& p) {
         writeBytes(p + ".real", kGood);
         std::filesystem::create_symlink(p + ".real", p);
     },
     150, 800, false, true},
    {"a link to nowhere",
     [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); }, 140, 700, true,
     false},
    {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, 140, 700, true, false},
    {"a sparse file of 100 MB",
     [](const std::string& p) {
         writeBytes(p, kGood);
         // Growing the file adds zeros without using disk space. The sound values at its start
         // must not be used: the row expects the defaults, one message and a refused save.
         std::filesystem::resize_file(p, 100u << 20);
     },
     140, 700, true, false},
    {"no permission",
     [](const std::string& p) {
         writeBytes(p, kGood);
         ::chmod(p.c_str(), 0);
     },
     140, 700, true, false, true},
    {"read-only",
     [](const std::string& p) {
         // The folder stays writable, so a save that swapped in a new file by renaming would
         // succeed here. The row expects the file's own mode to be respected.
         writeBytes(p, kGood);
         ::chmod(p.c_str(), 0444);
     },
     150, 800, false, false, true},
};

TEST(HostileFiles, LoadIsSafeAndSaveIsWholeOrNothing) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.why);
        if (h.needsPermissions && runningAsRoot())
            continue;  // root ignores permissions
        // A new rig and folder for each row keep messages and settings of one row out of the next.
        KeyerRig rig;
        TempDir dir;
        const std::string path = dir.file("Paramet.ini");
        h.make(path);
        IniSettingsStore store(path);
        rig.keyer.setSettingsStore(&store);
        const FileStamp before = stamp(path);

        rig.keyer.startUp();
        EXPECT_EQ(rig.state().Speed, h.speed);
        // The unit follows from the speed: 140 gives 60, and the limit of 200 gives 0.
        EXPECT_EQ(rig.state().UnitDelay, 200 - h.speed);
        EXPECT_EQ(rig.state().ToneFrequency, h.frequency);
        // This has to stop the test on a mismatch, because messages[0] is read next. It also ends
        // the loop, so later rows are not run.
        ASSERT_EQ(rig.view.messages.size(), h.told ? 1u : 0u);
        if (h.told) {
            EXPECT_NE(rig.view.messages[0].find(path), std::string::npos);
        }
        EXPECT_EQ(stamp(path), before);
        // The row with a megabyte of A in F1 is the one that puts this limit to work.
        for (const Text& m : rig.state().MessageF)
            EXPECT_LE(m.size(), 40u);

        SettingsValues v;
        // No row expects 120 or 900 at start-up, so finding them later proves that the save was
        // read back.
        v.speed = U"120";
        v.frequency = U"900";
        v.messages[0] = U"CQ DE YU1AA";
        v.callsign = U"YU1AA";
        const SaveResult saved = SaveSettings(path, v);
        ASSERT_EQ(saved.ok, h.saves) << saved.message;
        if (saved) {
            // The start-up message is dropped so that the last check counts only what the reload
            // says.
            rig.view.messages.clear();
            // SaveSettings wrote to the file without going through the keyer, which takes up the
            // new values in this call.
            rig.keyer.SettingsWindowClosed();
            EXPECT_EQ(rig.state().Speed, 120);
            EXPECT_EQ(rig.state().ToneFrequency, 900);
            EXPECT_EQ(rig.state().MessageF[0], U"CQ DE YU1AA");
            EXPECT_EQ(rig.view.messages, std::vector<std::string>{});
        } else {
            EXPECT_NE(saved.message.find(path), std::string::npos);
            EXPECT_EQ(stamp(path), before);
        }
    }
}

TEST(HostileFiles, ASaveKeepsTheRestOfABigFile) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    const std::string big = fiftyMegabytes();
    writeBytes(path, big);
    SettingsValues v = readSettingsWindowValues(path);
    // The other values are those just read from the file, so speed is the only change asked for.
    // 150 and 120 have the same length, which is why the size must stay equal.
    v.speed = U"120";
    ASSERT_TRUE(SaveSettings(path, v));
    const std::string after = readBytes(path);
    ASSERT_EQ(after.size(), big.size());
    // The first 20 bytes are the 10 of the section line and the 10 of "Brzina=120". Everything
    // after them, the junk sections and the second [Paramet] included, must match the old file.
    EXPECT_EQ(after.substr(0, 20), "[Paramet]\nBrzina=120");
    EXPECT_EQ(after.compare(20, std::string::npos, big, 20), 0);
}

}  // namespace
}  // namespace vadazu::test

// The contest serial number in the settings file: read, kept at once when it counts, and a
// window's save that never takes back what the keyer counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "settings/IniSettingsStore.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

struct ReadCase {
    const char* name;
    std::string line;  // in [Paramet], empty for none
    int number;
    bool told;
};

class SerialRead : public ::testing::TestWithParam<ReadCase> {};

INSTANTIATE_TEST_SUITE_P(SerialNumber, SerialRead,
                         ::testing::Values(ReadCase{"Missing", "", 1, false},
                                           ReadCase{"Empty", "SerijskiBroj=\n", 1, false},
                                           ReadCase{"Number", "serijskibroj = 57\n", 57, false},
                                           ReadCase{"NotANumber", "SerijskiBroj=abc\n", 1, true},
                                           ReadCase{"Zero", "SerijskiBroj=0\n", 1, true},
                                           ReadCase{"TooBig", "SerijskiBroj=1000000\n", 99999,
                                                    true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(SerialRead, LoadsWithAMessageOnlyForABadValue) {
    const ReadCase& c = GetParam();
    const SettingsFile file =
        SettingsFile::fromContents("[Paramet]\nBrzina=140\nFrekvenc=700\n" + c.line);
    const LoadedSettings s = decideSettings(file, "Paramet.ini");
    EXPECT_EQ(s.serialNumber, c.number);
    EXPECT_EQ(s.message.find("SerijskiBroj") != std::string::npos, c.told) << s.message;
    EXPECT_EQ(readSettingsWindowValues(file).serialNumber, c.number);
}

TEST(SerialNumber, ItsSaveWritesThatKeyAloneAndLeavesTheRestAsItWas) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    const std::string before =
        "; station\r\n[Paramet]\r\nBrzina=140\r\n[Ident]\r\nPozznak=YU1AA\r\n";
    writeBytes(path, before);
    ASSERT_TRUE(SaveSerialNumber(path, 12));
    EXPECT_EQ(
        readBytes(path),
        "; station\r\n[Paramet]\r\nBrzina=140\r\nSerijskiBroj=12\r\n[Ident]\r\nPozznak=YU1AA\r\n");
    ASSERT_TRUE(SaveSerialNumber(path, 13));
    EXPECT_EQ(SettingsFile::read(path).serialNumber(), 13);
}

// The keyer counts behind an open settings window: a save of the window keeps that count
// unless the operator set the number there, and says nothing about another program.
TEST(SerialNumber, AWindowSaveKeepsTheKeyersCountUnlessTheNumberWasEdited) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Paramet]\nBrzina=140\nFrekvenc=700\nSerijskiBroj=5\n");
    const SettingsValues loaded = readSettingsWindowValues(path);
    ASSERT_TRUE(SaveSerialNumber(path, 6));

    SettingsValues edited = loaded;
    edited.messages[0] = U"CQ";
    std::string note;
    ASSERT_TRUE(SaveEditedSettings(path, edited, loaded, note));
    EXPECT_EQ(SettingsFile::read(path).serialNumber(), 6);
    EXPECT_TRUE(note.empty()) << note;

    edited.serialNumber = 100;
    ASSERT_TRUE(SaveEditedSettings(path, edited, loaded, note));
    EXPECT_EQ(SettingsFile::read(path).serialNumber(), 100);
}

// A count's save reads the file under its lock: another instance that counted further wins,
// and the count takes the number after the file's; the file never goes back.
TEST(SerialNumber, ACountTakesTheLaterOfItsNumberAndTheOneAfterTheFiles) {
    struct Case {
        const char* name;
        std::string line;  // SerijskiBroj in the file, empty for none
        int counted;
        int written;
    };
    const Case cases[] = {
        {"this instance's own count", "SerijskiBroj=7\n", 8, 8},
        {"a count the file has not taken yet", "SerijskiBroj=7\n", 10, 10},
        {"another instance counted to 12", "SerijskiBroj=12\n", 8, 13},
        {"no number in the file", "", 8, 8},
        {"a damaged number", "SerijskiBroj=abc\n", 8, 8},
        {"past the top", "SerijskiBroj=99999\n", 1, 1},
        {"past the top, the file behind", "SerijskiBroj=99998\n", 1, 1},
        {"another instance passed the top", "SerijskiBroj=3\n", 99999, 4},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("Paramet.ini");
        writeBytes(path, "[Paramet]\nBrzina=140\n" + c.line);
        int written = 0;
        ASSERT_TRUE(SaveSerialNumber(path, c.counted, &written)) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_EQ(SettingsFile::read(path).serialNumber(), c.written) << c.name;
    }
}

// Another user's program holding a lock on the file (anyone who can read it can): a save gives
// up after a moment and says so, instead of waiting for ever.
TEST(SerialNumber, ALockAnotherProgramHoldsFailsTheSaveInsteadOfWaiting) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Paramet]\nBrzina=140\nFrekvenc=700\nSerijskiBroj=5\n");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    const SettingsValues loaded = readSettingsWindowValues(path);
    SettingsValues edited = loaded;
    edited.callsign = U"YU1AA";
    // Run apart, so that a save that waits for the lock fails here instead of hanging.
    auto saves = std::async(std::launch::async, [&] {
        std::string note;
        return std::make_pair(SaveSerialNumber(path, 6),
                              SaveEditedSettings(path, edited, loaded, note));
    });
    const bool ended = saves.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "a save waited for the lock";
    ::close(holder);
    const auto [serial, window] = saves.get();
    EXPECT_FALSE(serial.ok);
    EXPECT_TRUE(serial.held);
    EXPECT_NE(serial.message.find("held by another program"), std::string::npos) << serial.message;
    EXPECT_NE(serial.message.find("serial number 6"), std::string::npos) << serial.message;
    EXPECT_FALSE(window.ok);
    EXPECT_TRUE(window.held);
    EXPECT_NE(window.message.find("the settings were not saved"), std::string::npos)
        << window.message;
    EXPECT_EQ(readBytes(path), "[Paramet]\nBrzina=140\nFrekvenc=700\nSerijskiBroj=5\n");
}

TEST(SerialNumber, AFileWithoutItComesBackWithoutIt) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Paramet]\nBrzina=140\nFrekvenc=700\n");
    const SettingsValues v = readSettingsWindowValues(path);
    std::string note;
    SettingsValues edited = v;
    edited.qth = U"Nis";
    ASSERT_TRUE(SaveEditedSettings(path, edited, v, note));
    ASSERT_TRUE(SaveSettings(path, edited));
    EXPECT_EQ(readBytes(path).find("SerijskiBroj"), std::string::npos);
}

// The store saves on a thread of its own; a load waits for it, and so does the store's end.
TEST(SerialNumber, TheStoreKeepsEveryCountAndTheLoadReadsItBack) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Paramet]\nBrzina=140\nFrekvenc=700\n[Ident]\nQTH=Beograd\n");
    {
        KeyerRig rig;
        IniSettingsStore store(path);
        rig.keyer.setSettingsStore(&store);
        rig.keyer.startUp();
        EXPECT_EQ(rig.state().SerijskiBroj, 1);
        EXPECT_EQ(rig.view.texts[Control::Text9], U"001");
        EXPECT_EQ(rig.state().QthShown, U"Beograd");
        for (int n = 2; n <= 40; ++n)
            store.SaveSerialNumber(n);
        rig.keyer.SettingsWindowClosed();
        EXPECT_EQ(rig.state().SerijskiBroj, 40);
        EXPECT_EQ(rig.view.texts[Control::Text9], U"040");
        store.SaveSerialNumber(41);
    }
    EXPECT_EQ(SettingsFile::read(path).serialNumber(), 41);
}

// Another instance on the file counts while this one waits for its next message: the store
// hands on the file's number as it is written (a save's rename, an edit in place), and nothing
// for a damaged number or for another file in the folder.
TEST(SerialNumber, TheStoreHandsOnTheNumberAnotherInstanceWroteAsItIsWritten) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Paramet]\nBrzina=140\nSerijskiBroj=7\n");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> taken;
    IniSettingsStore store(path);
    store.onNumberTaken = [&](int number) {
        {
            const std::lock_guard lock(mutex);
            taken.push_back(number);
        }
        changed.notify_all();
    };
    ASSERT_EQ(store.follow(), "");
    const auto next = [&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return !taken.empty(); }))
            return 0;
        const int n = taken.front();
        taken.erase(taken.begin());
        return n;
    };

    ASSERT_TRUE(SaveSerialNumber(path, 12));
    EXPECT_EQ(next(), 12) << "another instance's count";
    writeBytes(path, "[Paramet]\nBrzina=140\nSerijskiBroj=abc\n");
    writeBytes(dir.file("Other.ini"), "[Paramet]\nSerijskiBroj=30\n");
    writeBytes(path, "[Paramet]\nBrzina=140\nSerijskiBroj=15\n");
    EXPECT_EQ(next(), 15) << "an edit in place, and nothing before it";
    store.finish();
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(taken.empty());
}

}  // namespace
}  // namespace vadazu::test

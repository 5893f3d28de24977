// The contest serial number in the settings file: read, kept at once when it counts, and a
// window's save that never takes back what the keyer counted.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vadazu::test

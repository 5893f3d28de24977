// SaveSettings: the eleven keys, created in order, updated in place, and read back whole.
#include <gtest/gtest.h>

#include "settings/IniSettingsStore.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

SettingsValues sample() {
    SettingsValues v;
    v.speed = U"60";
    v.frequency = U"700";
    v.messages = {U"CQ CQ DE YU1AA K", U"TNX 73", U"", U"QRZ?", U"", U"TEST"};
    v.callsign = U"YU1AA";
    v.operatorName = U"Pera";
    v.qth = U"Beograd";
    return v;
}

TEST(SaveSettings, CreatesAMissingFileWithAllElevenKeysInOrder) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    ASSERT_TRUE(SaveSettings(path, sample()));
    EXPECT_EQ(readBytes(path),
              "[Paramet]\nBrzina=60\nFrekvenc=700\n\n"
              "[F-vadazu]\nF1-vadazu=CQ CQ DE YU1AA K\nF2-vadazu=TNX 73\nF3-vadazu=\n"
              "F4-vadazu=QRZ?\nF5-vadazu=\nF6-vadazu=TEST\n\n"
              "[Ident]\nPozznak=YU1AA\nOperator=Pera\nQTH=Beograd\n");
}

TEST(SaveSettings, UpdatesInPlaceAndKeepsEveryOtherByte) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    // Written elsewhere: CR LF, comments, capital-V keys, a Latin-1 byte, a devices section.
    writeBytes(path,
               "; my station\r\n[Paramet]\r\nBrzina=60\r\nFrekvenc = 700\r\n\r\n"
               "[F-vadazu]\r\nF1-Vadazu=CQ CQ DE YU1AA K\r\nF2-Vadazu=TNX 73\r\nF3-Vadazu=\r\n"
               "F4-Vadazu=QRZ?\r\nF5-Vadazu=\r\nF6-Vadazu=Ni\xE8\r\nNote=mine\r\n\r\n"
               "[Ident]\r\nPozznak=YU1AA\r\nOperator=Pera\r\nQTH=Beograd\r\n\r\n"
               "[Uredjaji]\r\nLPT1=serial:/dev/ttyUSB0\r\n");
    SettingsValues v = sample();
    v.messages[5] = U"Ni\u00E8";  // as the window showed it
    v.messages[1] = U"TNX FER QSO";
    v.frequency = U"650";
    ASSERT_TRUE(SaveSettings(path, v));
    EXPECT_EQ(readBytes(path),
              "; my station\r\n[Paramet]\r\nBrzina=60\r\nFrekvenc = 650\r\n\r\n"
              "[F-vadazu]\r\nF1-Vadazu=CQ CQ DE YU1AA K\r\nF2-Vadazu=TNX FER QSO\r\nF3-Vadazu=\r\n"
              "F4-Vadazu=QRZ?\r\nF5-Vadazu=\r\nF6-Vadazu=Ni\xE8\r\nNote=mine\r\n\r\n"
              "[Ident]\r\nPozznak=YU1AA\r\nOperator=Pera\r\nQTH=Beograd\r\n\r\n"
              "[Uredjaji]\r\nLPT1=serial:/dev/ttyUSB0\r\n");
}

TEST(SaveSettings, AChangedValueIsWrittenAsUtf8) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Ident]\nQTH=Ni\xE8\n");
    SettingsValues v = sample();
    v.qth = U"Ni\u00E8 \u0160abac";
    ASSERT_TRUE(SaveSettings(path, v));
    EXPECT_NE(readBytes(path).find("QTH=Ni\xC3\xA8 \xC5\xA0"
                                   "abac\n"),
              std::string::npos);
    EXPECT_EQ(SettingsFile::read(path).ReadQth(), U"Ni\u00E8 \u0160abac");
}

TEST(SaveSettings, NothingChangedLeavesTheFileUntouched) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    ASSERT_TRUE(SaveSettings(path, sample()));
    const FileStamp before = stamp(path);
    int starts = 0;
    const SaveHooks count{
        [&](SaveStep s) { return s == SaveStep::CreateTemp ? (++starts, 0) : 0; }};
    ASSERT_TRUE(SaveSettings(path, readSettingsWindowValues(path), count));
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(stamp(path), before);
}

TEST(SaveSettings, WhatTheWindowAcceptsComesBack) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    SettingsValues v = sample();
    const Text fortyTwo = U"CQ CQ CQ DE YU1AA YU1AA YU1AA PSE K 123456";
    ASSERT_EQ(fortyTwo.size(), 42u);
    v.messages[0] = fortyTwo;
    v.messages[1] = U"  blanks at both ends  ";
    v.messages[2] = U"\"quoted\"";
    v.operatorName = U"\u0110or\u0111e Petrovi\u0107";  // 15 characters, more bytes
    v.qth = U"Sremska Mitrovi";
    v.speed = U"abc";  // the window stores what was typed
    ASSERT_TRUE(SaveSettings(path, v));

    const SettingsValues back = readSettingsWindowValues(path);
    EXPECT_EQ(back.messages[0], fortyTwo.substr(0, 41));
    EXPECT_EQ(back.messages[1], v.messages[1]);
    EXPECT_EQ(back.messages[2], v.messages[2]);
    EXPECT_EQ(back.operatorName, v.operatorName);
    EXPECT_EQ(back.qth, v.qth);
    EXPECT_EQ(back.speed, U"abc");

    KeyerRig rig;
    IniSettingsStore store(path);
    rig.keyer.setSettingsStore(&store);
    rig.keyer.startUp();
    EXPECT_EQ(rig.keyer.MessageF[0], fortyTwo.substr(0, 40));
    EXPECT_EQ(rig.keyer.OperatorName, v.operatorName);
    EXPECT_EQ(rig.view.texts[Control::Text8], v.qth);
    EXPECT_EQ(rig.keyer.Speed, 140);
    EXPECT_EQ(rig.view.messages.size(), 1u);
}

}  // namespace
}  // namespace vadazu::test

// SaveSettings: the eleven keys, created in order, updated in place, and read back whole.
#include <gtest/gtest.h>

#include <thread>

#include "settings/IniSettingsStore.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

// F3 and F5 are empty on purpose: they must still be written, as a key with nothing after the
// equals sign. Keying and serial number keep their defaults, which a save into a new file leaves
// out.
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

// Every key a save writes, into a new file: the eleven, then section "Tastovanje" where it is not
// the default (here all but Tezina), then the serial number at the end of "Paramet".
TEST(SaveSettings, CreatesAMissingFileWithEveryKeyItSavesInOrder) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    SettingsValues v = sample();
    // Zero is a real setting for PTTzadrska and not a sign for "unset": it is expected in the
    // file, while the weight, left at kNormalWeight, is not.
    v.keying = {PaddleMode::IambicB, kNormalWeight, Spacing::Standard3_7, true, 0, 25};
    v.serialNumber = 7;
    ASSERT_TRUE(SaveSettings(path, v));
    EXPECT_EQ(readBytes(path),
              "[Paramet]\nBrzina=60\nFrekvenc=700\nSerijskiBroj=7\n\n"
              "[F-vadazu]\nF1-vadazu=CQ CQ DE YU1AA K\nF2-vadazu=TNX 73\nF3-vadazu=\n"
              "F4-vadazu=QRZ?\nF5-vadazu=\nF6-vadazu=TEST\n\n"
              "[Ident]\nPozznak=YU1AA\nOperator=Pera\nQTH=Beograd\n\n"
              "[Tastovanje]\nTaster=iambic-b\nRazmak=3-7\nZamena=1\nPTTzadrska=0\nPTTnapred=25\n");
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
    // Apart from the message and the frequency changed below, these values equal what the file
    // already holds, so just the F2 and Frekvenc lines may differ afterwards. The blanks around
    // the equals sign in "Frekvenc = 700" have to survive the new value.
    SettingsValues v = sample();
    // The lone byte E8 is not valid UTF-8 and is read as Latin-1, which gives U+00E8. The value is
    // thus unchanged, and its line must keep the single byte instead of being written again as C3
    // A8.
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
    // Here the value does change, so all of it is written anew: the old E8 becomes C3 A8, and
    // U+0160 becomes C5 A0.
    v.qth = U"Ni\u00E8 \u0160abac";
    ASSERT_TRUE(SaveSettings(path, v));
    // The literal is split because a hex escape takes in every hex digit that follows, and a, b
    // and c are hex digits: "\xA0abac" would be read as one oversized escape.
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
    // The comma expression counts the step and still yields 0, so counting never makes the save
    // fail.
    const SaveHooks count{
        [&](SaveStep s) { return s == SaveStep::CreateTemp ? (++starts, 0) : 0; }};
    // Values read from the file and handed straight back must compare equal to it. The save then
    // succeeds without ever reaching CreateTemp, and the stamp shows that the file was not written
    // in place either.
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
    // Blanks at the ends and quotes around a value are easily lost when an INI file is parsed, so
    // both must come back exactly as typed.
    v.messages[1] = U"  blanks at both ends  ";
    v.messages[2] = U"\"quoted\"";
    v.operatorName = U"\u0110or\u0111e Petrovi\u0107";  // 15 characters, more bytes
    v.qth = U"Sremska Mitrovi";
    v.speed = U"abc";  // the window stores what was typed
    ASSERT_TRUE(SaveSettings(path, v));

    const SettingsValues back = readSettingsWindowValues(path);
    // The window reads back 41 of the 42 characters; the keyer below takes 40 from the same file.
    EXPECT_EQ(back.messages[0], fortyTwo.substr(0, 41));
    EXPECT_EQ(back.messages[1], v.messages[1]);
    EXPECT_EQ(back.messages[2], v.messages[2]);
    EXPECT_EQ(back.operatorName, v.operatorName);
    EXPECT_EQ(back.qth, v.qth);
    EXPECT_EQ(back.speed, U"abc");

    KeyerRig rig;
    IniSettingsStore store(path);
    // The store is set before startUp() so that the keyer loads from this file.
    rig.keyer.setSettingsStore(&store);
    rig.keyer.startUp();
    EXPECT_EQ(rig.state().MessageF[0], fortyTwo.substr(0, 40));
    EXPECT_EQ(rig.state().OperatorName, v.operatorName);
    EXPECT_EQ(rig.view.texts[Control::Text8], v.qth);
    // "abc" is kept for the window but is no speed for the keyer, which falls back to 140 and
    // shows one message.
    EXPECT_EQ(rig.state().Speed, 140);
    EXPECT_EQ(rig.view.messages.size(), 1u);
}

TEST(SaveEditedSettings, TwoWindowsOnOneFileEachSaveOnlyWhatTheyEdited) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    ASSERT_TRUE(SaveSettings(path, sample()));
    // Two reads of the same file stand for two windows opened before either one saves.
    const SettingsValues loadedA = readSettingsWindowValues(path);
    const SettingsValues loadedB = readSettingsWindowValues(path);

    SettingsValues a = loadedA;
    a.speed = U"100";
    std::string note;
    // The third argument is what the window showed when it opened. A value counts as edited where
    // it differs from that, so A's save changes the speed from 60 to 100 and nothing else.
    ASSERT_TRUE(SaveEditedSettings(path, a, loadedA, note));
    EXPECT_EQ(note, "") << "nothing changed behind A";

    SettingsValues b = loadedB;  // still shows speed 60
    b.callsign = U"YU1BB";
    // B's speed is 60 both as loaded and now, so it is no edit and the 100 in the file stays. Only
    // the callsign is written, and the note tells B that the file was no longer the one it had
    // loaded.
    ASSERT_TRUE(SaveEditedSettings(path, b, loadedB, note));
    const SettingsValues now = readSettingsWindowValues(path);
    EXPECT_EQ(now.speed, U"100") << "B took back what A saved";
    EXPECT_EQ(now.callsign, U"YU1BB");
    EXPECT_NE(note.find("changed by another program"), std::string::npos) << note;
}

// Both windows edited the same value: the save that comes last writes its operator's edit,
// and says the file had changed.
TEST(SaveEditedSettings, AnEditIsSavedEvenWhenAnotherInstanceChangedTheSameValue) {
    struct Case {
        const char* name;
        // Lambdas that capture nothing convert to plain function pointers. The number says whose
        // edit it is: 1 for A and 2 for B, so the speeds are 101 and 102 and the weights 41 and
        // 42.
        void (*edit)(SettingsValues&, int);
        bool (*holds)(const SettingsValues&, int);
    };
    const Case cases[] = {
        {"speed", [](SettingsValues& v, int n) { v.speed = fromAscii(std::to_string(100 + n)); },
         [](const SettingsValues& v, int n) {
             return v.speed == fromAscii(std::to_string(100 + n));
         }},
        {"a message",
         [](SettingsValues& v, int n) { v.messages[2] = fromAscii("CQ" + std::to_string(n)); },
         [](const SettingsValues& v, int n) {
             return v.messages[2] == fromAscii("CQ" + std::to_string(n));
         }},
        {"callsign",
         [](SettingsValues& v, int n) { v.callsign = fromAscii("YU" + std::to_string(n)); },
         [](const SettingsValues& v, int n) {
             return v.callsign == fromAscii("YU" + std::to_string(n));
         }},
        {"weight", [](SettingsValues& v, int n) { v.keying.weight = 40 + n; },
         [](const SettingsValues& v, int n) { return v.keying.weight == 40 + n; }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("Paramet.ini");
        ASSERT_TRUE(SaveSettings(path, sample()));
        const SettingsValues loadedA = readSettingsWindowValues(path);
        const SettingsValues loadedB = readSettingsWindowValues(path);
        SettingsValues a = loadedA;
        c.edit(a, 1);
        std::string note;
        ASSERT_TRUE(SaveEditedSettings(path, a, loadedA, note)) << c.name;
        SettingsValues b = loadedB;
        c.edit(b, 2);
        ASSERT_TRUE(SaveEditedSettings(path, b, loadedB, note)) << c.name;
        // Both edits start from the same loaded values, so B's save finds A's 1 in the file and
        // has to put its own 2 over it.
        EXPECT_TRUE(c.holds(readSettingsWindowValues(path), 2))
            << c.name << ": the edit was dropped";
        EXPECT_NE(note.find("changed by another program"), std::string::npos) << c.name;
    }
}

TEST(SaveEditedSettings, ASaveStillWritesWhatTheWindowShowedForAMissingKey) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    writeBytes(path, "[Paramet]\nFrekvenc=700\n");
    const SettingsValues loaded = readSettingsWindowValues(path);
    std::string note;
    // Edited and loaded are the same object, so no value counts as an edit. Brzina must be written
    // all the same because the file lacks the key, and the note stays empty because nobody touched
    // the file in between.
    ASSERT_TRUE(SaveEditedSettings(path, loaded, loaded, note));
    EXPECT_NE(readBytes(path).find("Brzina="), std::string::npos) << readBytes(path);
    EXPECT_EQ(note, "");
}

TEST(SaveEditedSettings, SavesRacingEachOtherNeverLoseAnEdit) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    ASSERT_TRUE(SaveSettings(path, sample()));
    constexpr int kRounds = 25;
    // The pointer to member lets one lambda serve both threads, each changing a field of its own.
    // It captures `path` by reference, so both threads must be joined before the test's locals go
    // away.
    const auto saver = [&](Text SettingsValues::*field, const std::string& prefix) {
        for (int i = 0; i < kRounds; ++i) {
            // The load and the save are separate calls, so the other thread can save between them.
            // The save then has to keep that newer value instead of writing back the stale one in
            // `loaded`.
            const SettingsValues loaded = readSettingsWindowValues(path);
            SettingsValues edited = loaded;
            edited.*field = fromAscii(prefix + std::to_string(i));
            std::string note;
            ASSERT_TRUE(SaveEditedSettings(path, edited, loaded, note));
        }
    };
    std::thread one(saver, &SettingsValues::callsign, "A");
    std::thread two(saver, &SettingsValues::qth, "B");
    one.join();
    two.join();
    const SettingsValues now = readSettingsWindowValues(path);
    // Each thread's last round writes number 24, so "A24" and "B24" must both be there. A last
    // save that wrote back its stale copy of the other field would leave an older number.
    EXPECT_EQ(now.callsign, fromAscii("A" + std::to_string(kRounds - 1)));
    EXPECT_EQ(now.qth, fromAscii("B" + std::to_string(kRounds - 1)));
}

}  // namespace
}  // namespace vadazu::test

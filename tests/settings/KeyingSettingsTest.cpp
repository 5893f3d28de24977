// Section "Tastovanje": read into the keyer, replaced when damaged, saved and read back.
#include <gtest/gtest.h>

#include "settings/IniSettingsStore.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

// The section is checked first as text and then through real files. In the text tests,
// SettingsFile::keying returns the settings and lists its problems, and decideSettings must reach
// the same settings and turn the problems into a message for the operator. The file tests start
// from a file already saved once with the defaults, change keying values, save, and compare the
// whole content, so a key written without need shows up. What was saved is then read back both as
// the settings window sees it and through a running keyer.
constexpr const char* kToday = "[Paramet]\nBrzina=140\nFrekvenc=700\n";

struct ReadCase {
    const char* why;
    // Null leaves the section out altogether.
    const char* section;  // the lines of "Tastovanje"
    KeyingSettings expected;
    bool complains;
};

TEST(KeyingSettings, ReadFromTheFile) {
    const KeyingSettings d;
    // Copies the defaults and changes one field, so a row shows only what its line of text alters.
    const auto with = [&](auto change) {
        KeyingSettings k = d;
        change(k);
        return k;
    };
    // Two rules decide the damaged rows. A number out of range moves to the nearest limit: a
    // weight of 90 becomes 75 and a lead of 501 becomes 500. Text that cannot be understood gives
    // the default. Both are reported, while a value exactly on the limit, such as a lead of 500,
    // passes in silence.
    const ReadCase cases[] = {
        {"no section: today's keying", nullptr, d, false},
        {"empty values are the defaults",
         "Taster=\nTezina=\nRazmak=\nZamena=\nPTTzadrska=\nPTTnapred=\n", d, false},
        {"every key", "Taster=iambic-b\nTezina=60\nRazmak=3-7\nZamena=1\nPTTzadrska=250\n",
         KeyingSettings{PaddleMode::IambicB, 60, Spacing::Standard3_7, true, 250}, false},
        {"mode names ignore case", "Taster=Ultimatic\n",
         with([](auto& k) { k.mode = PaddleMode::Ultimatic; }), false},
        {"straight", "Taster=straight\n", with([](auto& k) { k.mode = PaddleMode::Straight; }),
         false},
        {"an unknown mode is the poller", "Taster=bug\n", d, true},
        {"a weight above the limit is the limit", "Tezina=90\n",
         with([](auto& k) { k.weight = 75; }), true},
        {"a weight below the limit is the limit", "Tezina=10\n",
         with([](auto& k) { k.weight = 25; }), true},
        {"a weight that is no number is normal", "Tezina=heavy\n", d, true},
        {"unknown spacing is 4-11", "Razmak=3-5\n", d, true},
        {"swap is 0 or 1", "Zamena=yes\n", d, true},
        {"hang time 0 is kept", "PTTzadrska=0\n", with([](auto& k) { k.hangMs = 0; }), false},
        {"a hang time that is no number is a word space", "PTTzadrska=long\n", d, true},
        {"a negative hang time is 0", "PTTzadrska=-5\n", with([](auto& k) { k.hangMs = 0; }), true},
        {"a lead as set", "PTTnapred=40\n", with([](auto& k) { k.leadMs = 40; }), false},
        {"lead 0 is kept", "PTTnapred=0\n", with([](auto& k) { k.leadMs = 0; }), false},
        {"the longest lead", "PTTnapred=500\n", with([](auto& k) { k.leadMs = 500; }), false},
        {"a lead above the limit is the limit", "PTTnapred=501\n",
         with([](auto& k) { k.leadMs = 500; }), true},
        {"a negative lead is 0", "PTTnapred=-1\n", with([](auto& k) { k.leadMs = 0; }), true},
        {"a lead that is no number is as before", "PTTnapred=soon\n", d, true},
    };
    for (const ReadCase& c : cases) {
        std::string bytes = kToday;
        if (c.section)
            bytes += std::string("[Tastovanje]\n") + c.section;
        std::vector<std::string> problems;
        EXPECT_EQ(SettingsFile::fromContents(bytes).keying(&problems), c.expected) << c.why;
        EXPECT_EQ(problems.empty(), !c.complains) << c.why;
        // The same bytes go the way of a real load. kToday alone raises no complaint, as the first
        // row shows, so a message here comes from the keying section.
        const LoadedSettings s = decideSettings(SettingsFile::fromContents(bytes), "Paramet.ini");
        EXPECT_EQ(s.keying, c.expected) << c.why;
        EXPECT_EQ(s.message.empty(), !c.complains) << c.why;
    }
}

TEST(KeyingSettings, AMessageNamesTheKeyAndWhatIsUsed) {
    // Two damaged keys in one file: both must be named in the one message.
    const LoadedSettings s = decideSettings(
        SettingsFile::fromContents(std::string(kToday) + "[Tastovanje]\nTezina=90\nTaster=x\n"),
        "P.ini");
    EXPECT_NE(s.message.find("Tezina is \"90\", outside 25 to 75: using 75"), std::string::npos)
        << s.message;
    EXPECT_NE(s.message.find("Taster is \"x\""), std::string::npos) << s.message;
}

// The message about an unknown mode names every mode the keyer has, and only those.
TEST(KeyingSettings, AnUnknownModeIsToldWithTheModesTheKeyerHas) {
    std::vector<std::string> problems;
    SettingsFile::fromContents(std::string(kToday) + "[Tastovanje]\nTaster=bug\n")
        .keying(&problems);
    // Stops here if the list is empty, since problems[0] is read next.
    ASSERT_EQ(problems.size(), 1u);
    const std::string& told = problems[0];
    const std::string lead = "Taster is \"bug\", not one of ";
    const std::string tail = ": using single";
    ASSERT_EQ(told.rfind(lead, 0), 0u) << told;
    // Without this check a short text could satisfy both the lead and the tail with shared
    // characters, and the subtraction below would wrap around.
    ASSERT_GE(told.size(), lead.size() + tail.size()) << told;
    ASSERT_EQ(told.substr(told.size() - tail.size()), tail) << told;
    std::string names = told.substr(lead.size(), told.size() - lead.size() - tail.size());
    std::vector<PaddleMode> listed;
    // Walks the names between the commas. For "a, b" the first comma is at 1, so the next name
    // starts at 3; no comma follows, the end at 4 is used, and at becomes 6, which ends the loop.
    // The <= matters: an empty list, or a separator with nothing after it, still yields an empty
    // name to look up instead of being skipped.
    for (std::size_t at = 0; at <= names.size();) {
        const std::size_t comma = std::min(names.find(", ", at), names.size());
        const std::string name = names.substr(at, comma - at);
        const std::optional<PaddleMode> mode = paddleModeNamed(name);
        ASSERT_TRUE(mode) << "\"" << name << "\" is no mode the keyer takes: " << told;
        listed.push_back(*mode);
        at = comma + 2;
    }
    // Compares the order as well as the names, so a mode missing, repeated or moved fails.
    EXPECT_EQ(listed, std::vector<PaddleMode>(kPaddleModes.begin(), kPaddleModes.end())) << told;
}

SettingsValues windowValues(const std::string& path) {
    return readSettingsWindowValues(path);
}

// A file of today with all eleven keys, as a save of the defaults leaves it.
std::string fileOfToday(const std::string& path) {
    writeBytes(path, kToday);
    // kToday holds only two keys, and this save adds the remaining ones. Doing it beforehand means
    // that later comparisons differ only by what the keying values add.
    EXPECT_TRUE(SaveSettings(path, windowValues(path)));
    const std::string bytes = readBytes(path);
    EXPECT_EQ(bytes.find("Tastovanje"), std::string::npos);
    return bytes;
}

TEST(KeyingSettings, SavedAndReadBackIntoTheWindowAndTheKeyer) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    const std::string today = fileOfToday(path);
    SettingsValues v = windowValues(path);
    EXPECT_EQ(v.keying, KeyingSettings{});
    // Each field differs from its default, so a key that was lost in writing or reading cannot go
    // unnoticed. The hang time of 0 must be written as 0, because an empty value means the
    // default.
    v.keying = {PaddleMode::IambicA, 30, Spacing::Standard3_7, true, 0, 25};
    ASSERT_TRUE(SaveSettings(path, v));
    EXPECT_EQ(readBytes(path), today +
                                   "\n[Tastovanje]\nTaster=iambic-a\nTezina=30\nRazmak=3-7\n"
                                   "Zamena=1\nPTTzadrska=0\nPTTnapred=25\n");
    EXPECT_EQ(windowValues(path).keying, v.keying);

    // The keyer starts only now, on the file as saved, and must accept it without a message.
    KeyerRig rig;
    IniSettingsStore store(path);
    rig.keyer.setSettingsStore(&store);
    rig.keyer.startUp();
    EXPECT_EQ(rig.state().Tastovanje, v.keying);
    EXPECT_TRUE(rig.view.messages.empty());

    // Back to the defaults: the keys stay, with the default values, and read as such.
    v.keying = KeyingSettings{};
    // Once the section exists its keys are rewritten, not removed. Default hang and lead times
    // have no number to show and are written empty.
    ASSERT_TRUE(SaveSettings(path, v));
    EXPECT_EQ(readBytes(path), today +
                                   "\n[Tastovanje]\nTaster=single\nTezina=50\nRazmak=4-11\n"
                                   "Zamena=0\nPTTzadrska=\nPTTnapred=\n");
    // The running keyer drops the earlier values through a reload, without a second startUp.
    rig.keyer.SettingsWindowClosed();
    EXPECT_EQ(rig.state().Tastovanje, KeyingSettings{});
}

TEST(KeyingSettings, AFileWithoutTheSectionIsSavedWithoutIt) {
    TempDir dir;
    const std::string path = dir.file("Paramet.ini");
    const std::string today = fileOfToday(path);
    const FileStamp before = stamp(path);
    // Saving back what was just read must leave the file's stamp as it was.
    ASSERT_TRUE(SaveSettings(path, windowValues(path)));
    EXPECT_EQ(stamp(path), before);
    // One key changed: only that key is added.
    SettingsValues v = windowValues(path);
    v.keying.weight = 55;
    ASSERT_TRUE(SaveSettings(path, v));
    EXPECT_EQ(readBytes(path), today + "\n[Tastovanje]\nTezina=55\n");
    // A lead of 0 is not the same as no lead set, so it is written. Tezina stays from the save
    // before, and the four keys still at their defaults stay out.
    v.keying.leadMs = 0;
    ASSERT_TRUE(SaveSettings(path, v));
    EXPECT_EQ(readBytes(path), today + "\n[Tastovanje]\nTezina=55\nPTTnapred=0\n");
}

}  // namespace
}  // namespace vadazu::test

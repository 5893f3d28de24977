// LoadSettings through the keyer: state, displays, spin buttons, and the one message about a
// damaged setting.
#include <gtest/gtest.h>

#include "engine/Translate.h"
#include "settings/IniSettingsStore.h"
#include "tests/settings/Support.h"

namespace vadazu::test {
namespace {

// Starts a Keyer on a settings file written for the test and checks what the load leaves in its
// state, in the main window's texts and in the messages shown. Loaded writes the contents to a
// temporary Paramet.ini and hands the store to the keyer, and nothing is loaded until the test
// calls startUp(). SettingsWindowClosed() loads the file again but leaves the tone in use alone.
// Numbers that cannot be used are replaced in memory and told in one message, while the file stays
// as it was.
const std::string kGood =
    "[Paramet]\nBrzina=150\nFrekvenc=800\n[F-vadazu]\nF1-Vadazu=CQ CQ DE YU1AA\n"
    "F6-Vadazu=TNX 73\n[Ident]\nPozznak=YU1AA\nOperator=Pera\nQTH=Beograd\n";

// The keyer gets the address of the store, so both live in one rig. The file is on disk before
// startUp(), which leaves room to stamp it first.
struct Loaded : KeyerRig {
    explicit Loaded(const std::string& contents) : store(dir.file("Paramet.ini")) {
        writeBytes(store.path(), contents);
        keyer.setSettingsStore(&store);
    }
    // Must stay above store: members are set up in the order declared, and store takes its path
    // from dir.file().
    TempDir dir;
    IniSettingsStore store;
};

TEST(LoadSettings, AtStartUpFillsStateAndDisplays) {
    Loaded rig(kGood);
    rig.keyer.startUp();
    Keyer& k = rig.keyer;
    EXPECT_EQ(k.state().Speed, 150);
    // The unit is 200 minus the speed, in milliseconds: 200 - 150 = 50.
    EXPECT_EQ(k.state().UnitDelay, 50);
    EXPECT_EQ(k.state().SpinButton1.Value(), 150);
    EXPECT_EQ(k.state().ToneFrequency, 800);
    EXPECT_EQ(k.state().ActiveToneFrequency, 800);
    EXPECT_EQ(k.state().SpinButton2.Value(), 800);
    // MessageF counts from 0 and the keys from 1, so F1 lands in [0] and F6 in [5]; F2 has no key
    // in kGood and loads empty.
    EXPECT_EQ(k.state().MessageF[0], U"CQ CQ DE YU1AA");
    EXPECT_EQ(k.state().MessageF[1], U"");
    EXPECT_EQ(k.state().MessageF[5], U"TNX 73");
    EXPECT_EQ(k.state().Callsign, U"YU1AA");
    EXPECT_EQ(k.state().OperatorName, U"Pera");
    EXPECT_EQ(k.state().Qth, U"");  // the location is only shown
    auto& texts = rig.view.texts;
    EXPECT_EQ(texts[Control::Text1_0], U"150");
    EXPECT_EQ(texts[Control::Text1_1], U"800");
    EXPECT_EQ(texts[Control::Text5], U"YU1AA");
    EXPECT_EQ(texts[Control::Text7], U"Pera");
    EXPECT_EQ(texts[Control::Text8], U"Beograd");
    EXPECT_EQ(rig.view.messages, std::vector<std::string>{});
    EXPECT_EQ(k.state().Ubaci, 0);  // start-up clears what the speed handling set
}

// 200 is the top of the speed range and so is accepted without a message, though 200 - 200 leaves
// a unit of 0.
TEST(LoadSettings, Speed200GivesUnitZero) {
    Loaded rig("[Paramet]\nBrzina=200\nFrekvenc=700\n");
    rig.keyer.startUp();
    EXPECT_EQ(rig.state().UnitDelay, 0);
    EXPECT_TRUE(rig.view.messages.empty());
}

TEST(LoadSettings, AfterTheSettingsWindowPutsTheFileBackButKeepsTheToneInUse) {
    Loaded rig(kGood);
    Keyer& k = rig.keyer;
    k.startUp();
    // Speed and tone are both moved away from what the file will hold, so the checks below can
    // tell a real reload from a keyer that kept what it had.
    k.setSpeed(90);  // changed on the main window, never stored
    k.setToneFrequency(1000);
    // The sections for messages and identity are gone from the new contents, so the reload has to
    // empty MessageF[0] and Text5, which start-up had filled.
    writeBytes(rig.store.path(), "[Paramet]\nBrzina=150\nFrekvenc=600\n");
    k.SettingsWindowClosed();
    EXPECT_EQ(k.state().Speed, 150);
    EXPECT_EQ(k.state().UnitDelay, 50);
    EXPECT_EQ(k.state().SpinButton1.Value(), 150);
    EXPECT_EQ(rig.view.texts[Control::Text1_0], U"150");
    EXPECT_EQ(k.state().ToneFrequency, 600);
    EXPECT_EQ(k.state().SpinButton2.Value(), 600);
    EXPECT_EQ(rig.view.texts[Control::Text1_1], U"600");
    EXPECT_EQ(k.state().ActiveToneFrequency, 800);  // until the sound button is used
    EXPECT_EQ(k.state().Ubaci, 1);                  // the speed handling ran and nothing clears it
    EXPECT_EQ(k.state().Promena, 1);
    EXPECT_EQ(k.state().MessageF[0], U"");
    EXPECT_EQ(rig.view.texts[Control::Text5], U"");
}

TEST(LoadSettings, MissingFileStartsSilentlyWithDefaults) {
    // A plain KeyerRig, because Loaded would create the file.
    KeyerRig rig;
    TempDir dir;
    IniSettingsStore store(dir.file("Paramet.ini"));
    rig.keyer.setSettingsStore(&store);
    rig.keyer.startUp();
    EXPECT_EQ(rig.state().Speed, 140);
    EXPECT_EQ(rig.state().UnitDelay, 60);
    EXPECT_EQ(rig.state().ToneFrequency, 700);
    EXPECT_EQ(rig.state().ActiveToneFrequency, 700);
    EXPECT_EQ(rig.view.texts[Control::Text1_0], U"140");
    EXPECT_EQ(rig.view.texts[Control::Text8], U"");
    EXPECT_TRUE(rig.view.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(store.path()));
}

TEST(LoadSettings, DamagedNumbersAreReplacedAndToldOnce) {
    struct Case {
        const char* why;
        std::string paramet;  // the lines of [Paramet]
        int speed;
        int frequency;
        std::vector<std::string> told;  // parts of the one message; empty: no message
    };
    // Text that is no whole number gives the default, 140 or 700; a whole number out of range
    // gives the nearer end, so speed 0 becomes 1 and 201 becomes 200. A leading zero does not make
    // a number octal: 0700 is 700. The long row of nines is told as 999999999 because ReadSpeed
    // keeps nine characters, and that is then held to 200.
    const Case cases[] = {
        {"sound values", "Brzina=10\nFrekvenc=2000\n", 10, 2000, {}},
        {"sign and blanks are fine", "Brzina = +150 \nFrekvenc=0700\n", 150, 700, {}},
        {"speed not a number",
         "Brzina=abc\nFrekvenc=700\n",
         140,
         700,
         {"speed (Brzina) is \"abc\", not a whole number: using 140"}},
        {"speed with trailing text", "Brzina=150x\nFrekvenc=700\n", 140, 700, {"\"150x\""}},
        {"speed empty", "Brzina=\nFrekvenc=700\n", 140, 700, {"speed (Brzina) is empty"}},
        {"speed missing", "Frekvenc=700\n", 140, 700, {"speed (Brzina) is missing: using 140"}},
        {"speed 0",
         "Brzina=0\nFrekvenc=700\n",
         1,
         700,
         {"speed (Brzina) is 0, outside 1 to 200: using 1"}},
        {"speed negative", "Brzina=-5\nFrekvenc=700\n", 1, 700, {"is -5", "using 1"}},
        {"speed 201", "Brzina=201\nFrekvenc=700\n", 200, 700, {"using 200"}},
        {"speed of many digits",
         "Brzina=99999999999999\nFrekvenc=700\n",
         200,
         700,
         {"is 999999999,", "using 200"}},
        {"frequency too low",
         "Brzina=100\nFrekvenc=50\n",
         100,
         100,
         {"frequency (Frekvenc) is 50, outside 100 to 2000: using 100"}},
        {"frequency too high", "Brzina=100\nFrekvenc=5000\n", 100, 2000, {"using 2000"}},
        {"frequency with a decimal point",
         "Brzina=100\nFrekvenc=700.5\n",
         100,
         700,
         {"\"700.5\", not a whole number: using 700"}},
        {"control characters are shown escaped",
         "Brzina=1\x01\nFrekvenc=700\n",
         140,
         700,
         {"\"1\\x01\""}},
        {"both damaged, one message",
         "Brzina=x\nFrekvenc=y\n",
         140,
         700,
         {"speed (Brzina) is \"x\"", "frequency (Frekvenc) is \"y\"", "Opcije"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Loaded rig("[Paramet]\n" + c.paramet);
        // Taken before start-up, so that the check at the end of the loop proves the damaged text
        // is replaced in memory and not in the file.
        const FileStamp before = stamp(rig.store.path());
        rig.keyer.startUp();
        EXPECT_EQ(rig.state().Speed, c.speed);
        EXPECT_EQ(rig.state().UnitDelay, 200 - c.speed);
        EXPECT_EQ(rig.state().SpinButton1.Value(), c.speed);
        EXPECT_EQ(rig.view.texts[Control::Text1_0], fromAscii(std::to_string(c.speed)));
        EXPECT_EQ(rig.state().ToneFrequency, c.frequency);
        EXPECT_EQ(rig.state().SpinButton2.Value(), c.frequency);
        EXPECT_EQ(rig.view.texts[Control::Text1_1], fromAscii(std::to_string(c.frequency)));
        if (c.told.empty()) {
            EXPECT_EQ(rig.view.messages, std::vector<std::string>{});
        } else {
            // ASSERT, not EXPECT, because the lines below index messages[0]. Two damaged numbers
            // still have to give one message.
            ASSERT_EQ(rig.view.messages.size(), 1u);
            EXPECT_NE(rig.view.messages[0].find(rig.store.path()), std::string::npos);
            for (const std::string& part : c.told) {
                EXPECT_NE(rig.view.messages[0].find(part), std::string::npos)
                    << rig.view.messages[0];
            }
        }
        EXPECT_EQ(stamp(rig.store.path()), before);
    }
}

TEST(LoadSettings, KeysAtTheSpeedUsedForADamagedValue) {
    Loaded rig("[Paramet]\nBrzina=fast\nFrekvenc=700\n");
    rig.keyer.startUp();
    rig.keyer.Form_KeyPress(U'e');
    rig.keyer.loop().run(2'000'000);
    // One dot: key down and up one unit (60 ms, speed 140) apart.
    std::vector<std::int64_t> edges;
    // No write seen yet. The first write only sets the level to compare with and is not counted as
    // an edge.
    int last = -1;
    for (const auto& [us, value] : rig.recorder.writes) {
        // Only bit 0 is compared, so a write that repeats the level or changes other bits adds no
        // edge.
        if (last >= 0 && (value & 1) != (last & 1))
            edges.push_back(us);
        last = value;
    }
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1] - edges[0], 60'000);
}

// A speed or tone in the file is held to what the main window's spin buttons hold: one past
// either end of a spin button is that end, told with the spin button's own limits.
TEST(LoadSettings, ANumberPastASpinButtonIsHeldToItsEnd) {
    // Only lends its spin button limits, so the test follows them if they change.
    const KeyerRig spins;
    for (const bool speed : {true, false}) {
        const SpinButton& spin = speed ? spins.state().SpinButton1 : spins.state().SpinButton2;
        for (const int end : {spin.Min, spin.Max}) {
            // With limits of 1 to 200 the speeds tried are 0 and 201; with 100 to 2000 the tones
            // are 99 and 2001.
            const int past = end == spin.Min ? end - 1 : end + 1;
            const std::string line =
                std::string(speed ? "Brzina=" : "Frekvenc=") + std::to_string(past) + "\n";
            SCOPED_TRACE(line);
            // The setting not under test gets a sound value, since a missing speed, for one, would
            // be reported too.
            Loaded rig("[Paramet]\n" + std::string(speed ? "" : "Brzina=140\n") +
                       std::string(speed ? "Frekvenc=700\n" : "") + line);
            rig.keyer.startUp();
            EXPECT_EQ(speed ? rig.state().Speed : rig.state().ToneFrequency, end);
            EXPECT_EQ((speed ? rig.state().SpinButton1 : rig.state().SpinButton2).Value(), end);
            ASSERT_EQ(rig.view.messages.size(), 1u);
            EXPECT_NE(
                rig.view.messages[0].find(fill("is %1, outside %2 to %3: using %4",
                                               {std::to_string(past), std::to_string(spin.Min),
                                                std::to_string(spin.Max), std::to_string(end)})),
                std::string::npos)
                << rig.view.messages[0];
        }
    }
}

}  // namespace
}  // namespace vadazu::test

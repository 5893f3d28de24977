// The settings window on the offscreen platform: what it shows, what it checks as you type,
// and what a save or a cancel leaves in the file and the keyer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/IniSettingsStore.h"
#include "settings/SettingsWindow.h"
#include "tests/engine/Harness.h"

namespace vadazu {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SettingsWindowFixture : ::testing::Test {
    SettingsWindowFixture() {
        dir = fs::temp_directory_path() /
              ("vadazu-settings-window-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ini = dir / "Paramet.ini";
    }
    ~SettingsWindowFixture() override { fs::remove_all(dir); }

    void write(const std::string& bytes) { std::ofstream(ini, std::ios::binary) << bytes; }
    std::unique_ptr<SettingsWindow> open() {
        auto w = std::make_unique<SettingsWindow>(ini.string(), nullptr);
        w->inform = [this](const QString& m) { told << m; };
        w->onClosed = [this](const std::optional<SettingsValues>& v) {
            ++closed;
            saved = v;
        };
        w->load();
        w->show();
        return w;
    }

    fs::path dir;
    fs::path ini;
    QStringList told;
    int closed = 0;
    std::optional<SettingsValues> saved;
};

const std::string kFile =
    "; my station\r\n[Paramet]\r\nBrzina=150\r\nFrekvenc=800\r\n[F-vadazu]\r\n"
    "F1-Vadazu=CQ CQ DE YU1ABC\r\n[Ident]\r\nPozznak=YU1ABC\r\nOperator=Petar\r\nQTH=Beograd\r\n";

TEST_F(SettingsWindowFixture, OpensWithTheFilesValuesAndFocusOnTheSpeed) {
    write(kFile);
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Parametri"));
    EXPECT_EQ(w->size(), QSize(384, 308));
    EXPECT_EQ(w->box(1)->text(), QStringLiteral("150"));
    EXPECT_EQ(w->box(2)->text(), QStringLiteral("800"));
    EXPECT_EQ(w->box(3)->text(), QStringLiteral("CQ CQ DE YU1ABC"));
    EXPECT_EQ(w->box(9)->text(), QStringLiteral("YU1ABC"));
    EXPECT_EQ(w->box(10)->text(), QStringLiteral("Petar"));
    EXPECT_EQ(w->box(11)->text(), QStringLiteral("Beograd"));
    EXPECT_EQ(w->EditFrequency, std::optional<std::int16_t>(800));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(w->focusWidget(), w->box(1));
}

TEST_F(SettingsWindowFixture, StoredValuesOutOfRangeWarnWhileOpening) {
    write("[Paramet]\nBrzina=5\nFrekvenc=2500\n");
    auto w = open();
    EXPECT_EQ(told, (QStringList{QStringLiteral("Brzina mora biti u granicama 10 - 200"),
                                 QStringLiteral("Frekvencija mora biti u granicama 500 - 2000")}));
}

TEST_F(SettingsWindowFixture, ChecksRunOnEveryChangeWhileTyping) {
    write(kFile);
    auto w = open();
    w->box(1)->clear();
    told.clear();
    QTest::keyClicks(w->box(1), QStringLiteral("150"));
    EXPECT_EQ(told, QStringList{QStringLiteral("Brzina mora biti u granicama 10 - 200")});
    w->box(2)->clear();
    told.clear();
    QTest::keyClicks(w->box(2), QStringLiteral("800"));
    EXPECT_EQ(told.size(), 2);  // after 8 and 80
    EXPECT_EQ(w->EditFrequency, std::optional<std::int16_t>(800));
    EXPECT_EQ(w->EditSpeed, U"150");
}

TEST_F(SettingsWindowFixture, BoundsPassAndOneBeyondWarns) {
    write(kFile);
    auto w = open();
    struct Row {
        int box;
        const char* text;
        bool warns;
    };
    for (const Row& r :
         {Row{1, "10", false}, Row{1, "200", false}, Row{1, "9", true}, Row{1, "201", true},
          Row{1, "", true}, Row{1, "1x", true}, Row{2, "500", false}, Row{2, "2000", false},
          Row{2, "499", true}, Row{2, "2001", true}, Row{2, "40000", true}}) {
        told.clear();
        w->box(r.box)->setText(QString::fromLatin1(r.text));
        EXPECT_EQ(!told.isEmpty(), r.warns) << r.box << " " << r.text;
        // The box keeps what was typed.
        EXPECT_EQ(w->box(r.box)->text(), QString::fromLatin1(r.text));
    }
}

TEST_F(SettingsWindowFixture, TypingStopsAtEachBoxsLimitButLoadedTextIsShownWhole) {
    const std::string msg41(41, 'A');
    write("[F-vadazu]\nF1-Vadazu=" + msg41 + "\n");
    auto w = open();
    EXPECT_EQ(w->box(3)->text().size(), 41);
    w->box(1)->clear();
    QTest::keyClicks(w->box(1), QStringLiteral("12345"));
    EXPECT_EQ(w->box(1)->text(), QStringLiteral("123"));
    w->box(4)->clear();
    QTest::keyClicks(w->box(4), QString(45, QLatin1Char('b')));
    EXPECT_EQ(w->box(4)->text().size(), 40);
    QTest::keyClicks(w->box(9), QString(20, QLatin1Char('c')));
    EXPECT_EQ(w->box(9)->text().size(), 15);
}

TEST_F(SettingsWindowFixture, CancelEscAndCloseLeaveTheFileByteForByte) {
    write(kFile);
    auto w = open();
    w->box(1)->setText(QStringLiteral("100"));
    QTest::keyClick(w->box(1), Qt::Key_Escape);  // no cancel button
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(readAll(ini), kFile);

    auto again = open();
    again->close();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(readAll(ini), kFile);
}

TEST_F(SettingsWindowFixture, SaveCreatesAMissingFileWithAllElevenKeys) {
    auto w = open();
    w->box(1)->setText(QStringLiteral("120"));
    w->box(2)->setText(QStringLiteral("650"));
    for (int b = 3; b <= 8; ++b)
        w->box(b)->setText(QStringLiteral("MSG %1").arg(b - 2));
    w->box(9)->setText(QStringLiteral("YU1XYZ"));
    w->box(10)->setText(QStringLiteral("Ana"));
    w->box(11)->setText(QStringLiteral("Novi Sad"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_EQ(closed, 1);
    ASSERT_TRUE(saved.has_value());
    const std::string file = readAll(ini);
    for (const char* line : {"Brzina=120", "Frekvenc=650", "F1-vadazu=MSG 1", "F6-vadazu=MSG 6",
                             "Pozznak=YU1XYZ", "Operator=Ana", "QTH=Novi Sad"}) {
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    }
    EXPECT_LT(file.find("[Paramet]"), file.find("[F-vadazu]"));
    EXPECT_LT(file.find("[F-vadazu]"), file.find("[Ident]"));
}

TEST_F(SettingsWindowFixture, ASaveKeepsWhatAnotherInstanceSavedMeanwhileAndSaysSo) {
    write(kFile);
    auto w = open();
    // Another vadazu saves a new speed while this window is open.
    SettingsValues other = readSettingsWindowValues(ini.string());
    other.speed = U"120";
    ASSERT_TRUE(SaveSettings(ini.string(), other));
    w->box(9)->setText(QStringLiteral("YU1XYZ"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_EQ(closed, 1);
    const std::string file = readAll(ini);
    EXPECT_NE(file.find("Brzina=120"), std::string::npos) << "the other save was taken back\n"
                                                          << file;
    EXPECT_NE(file.find("Pozznak=YU1XYZ"), std::string::npos) << file;
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("changed by another program")))
        << told[0].toStdString();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->speed, U"120") << "the keyer takes the file as it now stands";
}

TEST_F(SettingsWindowFixture, SavedValuesReachTheKeyerButTheToneWaitsForZvuk) {
    write(kFile);
    IniSettingsStore store(ini.string());
    test::Harness h;
    h.keyer.setSettingsStore(&store);
    h.keyer.SettingsWindowClosed();
    const int toneBefore = h.keyer.ActiveToneFrequency;

    auto w = open();
    w->box(2)->setText(QStringLiteral("1000"));
    w->box(3)->setText(QStringLiteral("NEW F1"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.has_value());
    h.keyer.SettingsWindowClosed();
    EXPECT_EQ(h.view.texts[Control::Text1_1], U"1000");
    EXPECT_EQ(h.keyer.ActiveToneFrequency, toneBefore);
    EXPECT_EQ(h.keyer.MessageF[0], U"NEW F1");
    h.keyer.Command10_Click();
    h.keyer.Command10_Click();
    EXPECT_EQ(h.keyer.ActiveToneFrequency, 1000);
}

TEST_F(SettingsWindowFixture, NotAWholeNumberIsNotSaved) {
    write(kFile);
    auto w = open();
    w->box(2)->setText(QStringLiteral("abc"));
    told.clear();
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("frequency")));
    EXPECT_EQ(readAll(ini), kFile);
}

TEST_F(SettingsWindowFixture, AFailedSaveSaysSoAndKeepsTheWindowOpen) {
    // A folder where the file should be fails for every user, root included.
    fs::create_directories(ini);
    auto w = open();
    w->box(1)->setText(QStringLiteral("120"));
    w->box(2)->setText(QStringLiteral("650"));
    w->box(3)->setText(QStringLiteral("KEEP ME"));
    told.clear();
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromStdString(ini.string()))) << told[0].toStdString();
    EXPECT_EQ(w->box(3)->text(), QStringLiteral("KEEP ME"));
}

}  // namespace
}  // namespace vadazu

// The settings window on the offscreen platform: what it shows, what it checks as you type,
// and what a save or a cancel leaves in the file and the keyer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "console/SettingsWindow.h"
#include "settings/IniSettingsStore.h"
#include "tests/console/MessageRecorder.h"
#include "tests/engine/Harness.h"

namespace vadazu::console {
namespace {

namespace fs = std::filesystem;

// Drives the settings window with simulated keys, clicks and focus changes against an ini file in
// a temporary folder, then looks at three results: the messages told, the values handed to the
// close callback and the bytes of the file. A test that needs a file writes it first, since
// opening the window loads it. Tests that go on to the keyer give a harness a store on the same
// file and run the closing handling after the save. Expected texts and places are spelled out here
// rather than taken from the window's own code.
QString toQString(const Text& t) {
    return QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size()));
}

// Binary mode keeps every \r\n as it stands, which the comparisons with kFile need. A file that
// cannot be opened reads as an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds the private ini path, the recorded messages and the result of the last close. The window's
// callback writes into these members, so a window must not outlive the fixture; as a local of the
// test body it is destroyed first.
struct SettingsWindowFixture : ::testing::Test {
    SettingsWindowFixture() {
        // The process id and the test name together keep tests that run at the same time in
        // separate folders.
        dir = fs::temp_directory_path() /
              ("vadazu-settings-window-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a broken-off run may have left under the same name. After this no ini file
        // exists, so a test that does not call write() starts without one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ini = dir / "Paramet.ini";
    }
    ~SettingsWindowFixture() override { fs::remove_all(dir); }

    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the bytes are on disk before a window loads them.
    void write(const std::string& bytes) { std::ofstream(ini, std::ios::binary) << bytes; }
    // The recorder and the callback go in before the load, so a message told while loading is
    // caught as well.
    std::unique_ptr<SettingsWindow> open() {
        auto w = std::make_unique<SettingsWindow>(ini.string(), nullptr);
        w->setMessageBoxes(boxes);
        // A close without a save hands over an empty optional. The count runs on across all
        // windows of one test, and `saved` keeps the latest result until the next close.
        w->onClosed = [this](const std::optional<SettingsValues>& v) {
            ++closed;
            saved = v;
        };
        w->load(inUse);
        w->show();
        // Qt delivers focus changes to the widgets of the active window; without this, leaving a
        // box would not set off its range check.
        QApplication::setActiveWindow(w.get());
        return w;
    }
    // The operator goes on to the next box.
    static void leave(SettingsWindow& w, int number) {
        // The box takes the focus first, so that moving on is a real loss of focus wherever the
        // focus was. Box 1 hands it to box 2, every other box to box 1.
        w.box(number)->setFocus();
        w.box(number == 1 ? 2 : 1)->setFocus();
    }

    fs::path dir;
    fs::path ini;
    test::MessageRecorder boxes;
    // Another name for the recorder's own list: clearing it here clears the record.
    QStringList& told = boxes.shown;
    int closed = 0;
    std::optional<SettingsValues> saved;
    // Set it before open(), which passes it to the load. Left empty, speed and tone come from the
    // file or, where a key is missing, from 140 and 700.
    std::optional<SettingsWindow::InUse> inUse;
};

// A file written by hand: a comment line, \r\n ends, and F1-Vadazu with a capital V where a save
// that adds the key writes F1-vadazu. A save has to keep all of these, so later checks look for
// the old spelling and line ends.
const std::string kFile =
    "; my station\r\n[Paramet]\r\nBrzina=150\r\nFrekvenc=800\r\n[F-vadazu]\r\n"
    "F1-Vadazu=CQ CQ DE YU1ABC\r\n[Ident]\r\nPozznak=YU1ABC\r\nOperator=Petar\r\nQTH=Beograd\r\n";

TEST_F(SettingsWindowFixture, OpensWithTheFilesValuesAndFocusOnTheSpeed) {
    write(kFile);
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Parametri"));
    EXPECT_EQ(w->size(), QSize(384, 384));  // grown by the keying rows below the buttons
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

// The controls in twips, as the window was drawn; written here, not taken from the code's own
// tables, so a wrong entry there shows.
struct TwipsPlace {
    // The object name, by which findChild gets the control out of the window.
    const char* name;
    int left, top, width, height;
};
// Text1, for example, comes to x 72, y 64, width 41 and height 19 in pixels.
constexpr TwipsPlace kDrawn[] = {
    {"Label1", 1920, 240, 2415, 375},  // the title
    {"Command2", 1080, 4080, 975, 375}, {"Command3", 2400, 4080, 855, 375},
    {"Text1", 1080, 960, 615, 285},     {"Text2", 1080, 1320, 615, 285},
    {"Text3", 1080, 1800, 4455, 285},   {"Text4", 1080, 2160, 4455, 285},
    {"Text5", 1080, 2520, 4455, 285},   {"Text6", 1080, 2880, 4455, 285},
    {"Text7", 1080, 3240, 4455, 285},   {"Text8", 1080, 3600, 4455, 285},
    {"Text9", 2640, 960, 1095, 285},    {"Text10", 2640, 1320, 1455, 285},
    {"Text11", 4320, 960, 1215, 285},   {"Label2_0", 120, 960, 855, 255},
    {"Label2_1", 1800, 960, 855, 255},  {"Label2_3", 3840, 960, 855, 255},
    {"Label3", 120, 1320, 855, 255},    {"Label2_2", 1800, 1320, 855, 255},
    {"Label4_0", 120, 1800, 855, 255},  {"Label4_1", 120, 2160, 855, 255},
    {"Label4_2", 120, 2520, 855, 255},  {"Label4_3", 120, 2880, 855, 255},
    {"Label4_4", 120, 3240, 855, 255},  {"Label4_5", 120, 3600, 855, 255},
};

// 1440 twips to the inch at 96 pixels to the inch.
int pixels(int twips) {
    // That makes 15 twips a pixel, so 1080 gives 72. Rounding rather than cutting keeps a result a
    // hair below a whole number from losing a pixel.
    return static_cast<int>(std::lround(twips * 96.0 / 1440.0));
}

TEST_F(SettingsWindowFixture, EveryControlSitsWhereTheTableSaysInPixels) {
    auto w = open();
    for (const TwipsPlace& p : kDrawn) {
        auto* c = w->findChild<QWidget*>(QString::fromLatin1(p.name));
        // A missing control ends the test, since the next line would use it; a wrong place is
        // noted and the loop goes on to the other controls.
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->geometry(),
                  QRect(pixels(p.left), pixels(p.top), pixels(p.width), pixels(p.height)))
            << p.name;
    }
    auto* title = w->findChild<QLabel*>(QStringLiteral("Label1"));
    EXPECT_EQ(title->text(), QStringLiteral("PARAMETRI"));
    EXPECT_EQ(title->font().pixelSize(), 24);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::red));
    for (const auto& [button, caption] :
         {std::pair{w->cancelButton(), "Odustani"}, std::pair{w->saveButton(), "Sacuvaj"}}) {
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
        EXPECT_EQ(button->font().pixelSize(), 11) << caption;
        EXPECT_TRUE(button->font().bold()) << caption;
    }
}

// Compared whole and in order with what was told. The bounds belong to the range: 200 passes, 201
// warns.
const QString kSpeedRange = QStringLiteral("Brzina mora biti u granicama 10 - 200");
const QString kFrequencyRange = QStringLiteral("Frekvencija mora biti u granicama 500 - 2000");

// The main window takes such a file without a word: opening the settings window does too, and
// the ranges are told when the operator saves them.
TEST_F(SettingsWindowFixture, StoredValuesOutOfRangeAreToldAtTheSaveNotWhileOpening) {
    write("[Paramet]\nBrzina=5\nFrekvenc=300\n");
    auto w = open();
    EXPECT_EQ(told, QStringList{});
    EXPECT_EQ(w->box(1)->text(), QStringLiteral("5"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    // A range is a warning and not a refusal: the speed's message comes before the frequency's,
    // and the window still closes with both values saved as they are.
    EXPECT_EQ(told, (QStringList{kSpeedRange, kFrequencyRange}));
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->speed, U"5");
}

// The window opens with the speed and tone the keyer runs with, and a save keeps them.
TEST_F(SettingsWindowFixture, OpensWithTheSpeedAndToneInUse) {
    write(kFile);
    // Both differ from the file's 150 and 800, so the boxes show which source won.
    inUse = SettingsWindow::InUse{151, 699};
    auto w = open();
    EXPECT_EQ(w->box(1)->text(), QStringLiteral("151"));
    EXPECT_EQ(w->box(2)->text(), QStringLiteral("699"));
    EXPECT_EQ(w->box(3)->text(), QStringLiteral("CQ CQ DE YU1ABC")) << "the rest is the file's";
    EXPECT_TRUE(told.isEmpty());
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_EQ(closed, 1);
    const std::string file = readAll(ini);
    // Nothing was typed, yet the speed in use replaces the file's 150: the save writes what the
    // boxes opened with.
    EXPECT_NE(file.find("Brzina=151\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Frekvenc=699\r\n"), std::string::npos) << file;
}

// The rows of `image` inside `area` holding ink: pixels far from the area's most common colour.
std::pair<int, int> inkRows(const QImage& image, const QRect& area) {
    // Counts each colour in the area, so that the ground is found from the picture itself and
    // works for the window's grey and a box's own colour alike.
    std::map<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[image.pixel(x, y)];
    const QColor ground(std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                        })->first);
    // Stays -1, -1 when the area holds no ink.
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(image.pixel(x, y));
            // The largest difference in any one channel decides. On a ground of 240 a grey of 150
            // differs by 90 and is passed over as a soft edge, while a grey of 100 differs by 140
            // and is ink.
            if (std::max({std::abs(c.red() - ground.red()), std::abs(c.green() - ground.green()),
                          std::abs(c.blue() - ground.blue())}) > 96) {
                // The first inked row sets the top once, and each later one moves the bottom, so
                // ink in rows 70 to 78 gives 70, 78 even with empty rows between. One inked pixel
                // settles a row, hence the break.
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

// Each label's text stands on the line of its box's text.
TEST_F(SettingsWindowFixture, LabelsShareTheirBoxesBaseline) {
    auto w = open();
    const std::pair<const char*, int> kPairs[] = {
        {"Label2_0", 1},  {"Label2_1", 9}, {"Label2_3", 11}, {"Label3", 2},
        {"Label2_2", 10}, {"Label4_0", 3}, {"Label4_1", 4},  {"Label4_2", 5},
        {"Label4_3", 6},  {"Label4_4", 7}, {"Label4_5", 8}};
    // The same letters in both, and no cursor in a box.
    for (const auto& [name, box] : kPairs) {
        // An H has a flat top and nothing below the baseline, so its last inked row is the
        // baseline itself.
        w->findChild<QLabel*>(QString::fromLatin1(name))->setText(QStringLiteral("HH"));
        w->box(box)->setText(QStringLiteral("HH"));
    }
    // A cursor bar would count as ink and stretch the rows found in its box.
    w->cancelButton()->setFocus();
    const QImage image = w->grab().toImage();
    for (const auto& [name, box] : kPairs) {
        // A copy, since its right edge is cut below. Label2_3 covers 256 to 312 and box 11 starts
        // at 288, so the edge moves to 287 and the box's pixels stay out of the label's count.
        QRect label = w->findChild<QLabel*>(QString::fromLatin1(name))->geometry();
        // Three pixels in from each side, so that the frame is not taken for ink.
        const QRect boxInside = w->box(box)->geometry().adjusted(3, 3, -3, -3);
        // The QTH box covers the end of its label.
        label.setRight(std::min(label.right(), w->box(box)->geometry().left() - 1));
        const auto labelInk = inkRows(image, label);
        const auto boxInk = inkRows(image, boxInside);
        // Two areas without ink would both give -1, -1 and pass as equal, so each has to hold some
        // first.
        ASSERT_GE(labelInk.first, 0) << name;
        ASSERT_GE(boxInk.first, 0) << name;
        EXPECT_EQ(labelInk, boxInk)
            << name << ": label text rows " << labelInk.first << "-" << labelInk.second
            << ", box text rows " << boxInk.first << "-" << boxInk.second;
    }
}

// No range box between the digits of a number: it would take the keys that follow.
TEST_F(SettingsWindowFixture, TheRangeIsToldWhenTheBoxIsLeftNeverWhileTyping) {
    write(kFile);
    auto w = open();
    w->box(1)->setFocus();
    w->box(1)->selectAll();
    // The keys pass through 1, which is out of range by itself; a check at each key would tell it
    // here.
    QTest::keyClicks(w->box(1), QStringLiteral("150"));
    EXPECT_EQ(told, QStringList{});
    EXPECT_EQ(w->box(1)->text(), QStringLiteral("150"));
    // The edit copy follows each key and does not wait for the box to be left.
    EXPECT_EQ(w->EditSpeed, U"150");
    leave(*w, 1);
    EXPECT_EQ(told, QStringList{}) << "150 is in range";

    w->box(2)->setFocus();
    w->box(2)->selectAll();
    // 80 lies below 500 but may be the start of 800, so nothing is told before the box is left.
    QTest::keyClicks(w->box(2), QStringLiteral("80"));
    EXPECT_EQ(told, QStringList{});
    leave(*w, 2);
    EXPECT_EQ(told, QStringList{kFrequencyRange});
    // Told once: leaving again, or saving, does not repeat it for the same value.
    leave(*w, 2);
    EXPECT_EQ(told, QStringList{kFrequencyRange});
    w->box(2)->setFocus();
    // The box still holds 80 with the cursor behind it, so one key makes 800. That is in range,
    // and the list stays at its one earlier message.
    QTest::keyClicks(w->box(2), QStringLiteral("0"));
    leave(*w, 2);
    EXPECT_EQ(told, QStringList{kFrequencyRange});
    EXPECT_EQ(w->EditFrequency, std::optional<std::int16_t>(800));
}

TEST_F(SettingsWindowFixture, BoundsPassAndOneBeyondWarns) {
    write(kFile);
    auto w = open();
    struct Row {
        int box;
        const char* text;
        bool warns;
    };
    // Each bound is tried with its neighbour outside. An empty box and 1x are no numbers, and
    // 40000 is beyond the 32767 that EditFrequency's 16-bit type can hold; all of them warn like
    // any value out of range.
    for (const Row& r :
         {Row{1, "10", false}, Row{1, "200", false}, Row{1, "9", true}, Row{1, "201", true},
          Row{1, "", true}, Row{1, "1x", true}, Row{2, "500", false}, Row{2, "2000", false},
          Row{2, "499", true}, Row{2, "2001", true}, Row{2, "40000", true}}) {
        // Drops the messages of earlier rows, so that each row is judged by its own.
        told.clear();
        w->box(r.box)->setFocus();
        // setText puts the text in whole, past the limit on typing: 40000 has five characters,
        // where typing stops at four.
        w->box(r.box)->setText(QString::fromLatin1(r.text));
        EXPECT_TRUE(told.isEmpty()) << r.box << " " << r.text << ": told before it was left";
        leave(*w, r.box);
        EXPECT_EQ(!told.isEmpty(), r.warns) << r.box << " " << r.text;
        // The box keeps what was typed.
        EXPECT_EQ(w->box(r.box)->text(), QString::fromLatin1(r.text));
    }
}

// Going to Odustani needs no range; Sacuvaj tells it once and saves the value as typed.
TEST_F(SettingsWindowFixture, TheSaveTellsARangeNotYetToldAndSavesTheValue) {
    write(kFile);
    {
        // The inner scope destroys this window before the next one opens on the same file.
        auto w = open();
        w->box(1)->setFocus();
        w->box(1)->setText(QStringLiteral("5"));
        w->cancelButton()->setFocus();
        EXPECT_TRUE(told.isEmpty());
        QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    }
    EXPECT_EQ(readAll(ini), kFile);
    {
        auto w = open();
        w->box(1)->setFocus();
        w->box(1)->setText(QStringLiteral("5"));
        // The focus is still in the box with the 5, so closing takes it away from there, and that
        // loss of focus must not count as leaving the box.
        w->close();  // the close box
        EXPECT_TRUE(told.isEmpty()) << "a range for a window that closes unsaved";
    }
    auto w = open();
    // The box is not left before the click, so the range has to come from the click on save, and
    // come once.
    w->box(1)->setText(QStringLiteral("5"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    EXPECT_EQ(told, QStringList{kSpeedRange});
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(readAll(ini).find("Brzina=5\r\n"), std::string::npos) << readAll(ini);
}

TEST_F(SettingsWindowFixture, TypingStopsAtEachBoxsLimitButLoadedTextIsShownWhole) {
    // One more than a message box takes by typing: if the limit cut loaded text too, the size
    // would be 40.
    const std::string msg41(41, 'A');
    write("[F-vadazu]\nF1-Vadazu=" + msg41 + "\n");
    auto w = open();
    EXPECT_EQ(w->box(3)->text().size(), 41);
    w->box(1)->clear();
    // The limits differ by box: three characters for the speed, 40 for a message and 15 for the
    // callsign. Of 12345 the first three stay.
    QTest::keyClicks(w->box(1), QStringLiteral("12345"));
    EXPECT_EQ(w->box(1)->text(), QStringLiteral("123"));
    w->box(4)->clear();
    QTest::keyClicks(w->box(4), QString(45, QLatin1Char('b')));
    EXPECT_EQ(w->box(4)->text().size(), 40);
    QTest::keyClicks(w->box(9), QString(20, QLatin1Char('c')));
    EXPECT_EQ(w->box(9)->text().size(), 15);
}

// What the operator types and what the box shows are one: a character the box refuses is in
// no edit copy, and no check runs for it.
TEST_F(SettingsWindowFixture, EditCopiesHoldWhatTheBoxesShow) {
    write(kFile);
    auto w = open();
    struct Row {
        int box;
        QString keys;  // typed at the end of what the box holds
        QString shown;
    };
    // More than a message box can take, whatever it holds. Box 3 starts with 15 characters, so 25
    // of these fit and the rest are refused.
    const QString fortyFive = QString(45, QLatin1Char('m'));
    for (const Row& r : {
             Row{1, QStringLiteral("5"), QStringLiteral("150")},  // full: 1505 never exists
             Row{2, QStringLiteral("00"), QStringLiteral("8000")},
             Row{3, fortyFive, (QStringLiteral("CQ CQ DE YU1ABC") + fortyFive).left(40)},
             Row{9, QStringLiteral("DEFGHIJKLMNO"), QStringLiteral("YU1ABCDEFGHIJKL")},
             Row{10, QStringLiteral("1234567890123"), QStringLiteral("Petar1234567890")},
             Row{11, QStringLiteral("abcdefghijk"), QStringLiteral("Beogradabcdefgh")},
         }) {
        QLineEdit* box = w->box(r.box);
        box->setFocus();
        // Puts the cursor behind the text without selecting it, so that the keys add to the text
        // instead of replacing it.
        box->end(false);
        // This comes after the focus move on purpose: leaving box 2 at 8000 tells the frequency
        // range, which is no message of the next row.
        told.clear();
        QTest::keyClicks(box, r.keys);
        EXPECT_EQ(box->text(), r.shown) << r.box;
        if (r.box == 1) {
            EXPECT_TRUE(told.isEmpty()) << "a check for a digit the box refused";
        }
    }
    EXPECT_EQ(toQString(w->EditSpeed), QStringLiteral("150"));
    // The copy holds the number as typed, although 8000 is above the range; being out of range
    // does not empty it.
    EXPECT_EQ(w->EditFrequency, std::optional<std::int16_t>(8000));
    EXPECT_EQ(toQString(w->EditMessage[0]), w->box(3)->text());
    EXPECT_EQ(toQString(w->EditCallsign), QStringLiteral("YU1ABCDEFGHIJKL"));
    EXPECT_EQ(toQString(w->EditOperator), QStringLiteral("Petar1234567890"));
    EXPECT_EQ(toQString(w->EditQth), QStringLiteral("Beogradabcdefgh"));

    // A paste past the limit keeps what fits.
    w->box(4)->setFocus();
    // Box 4 is empty, as kFile has only the first message, so all 40 characters that stay come
    // from the paste.
    QApplication::clipboard()->setText(fortyFive);
    QTest::keyClick(w->box(4), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(w->box(4)->text(), fortyFive.left(40));
    // Message boxes start at 3 and the edit copies at 0, so box 4 belongs to index 1.
    EXPECT_EQ(toQString(w->EditMessage[1]), fortyFive.left(40));
}

// Longer text from the file is shown whole, but typing never lengthens it again: a message
// box takes 40 however long the message it was filled with.
TEST_F(SettingsWindowFixture, ABoxFilledPastItsLimitCannotBeTypedBackPastIt) {
    // The load has a cut of its own, above the limit on typing: of 45 letters the message box
    // shows 41, and of 25 the callsign box shows 19. The speed's four digits are shown in full.
    write("[Paramet]\nBrzina=1405\nFrekvenc=700\n[F-vadazu]\nF1-Vadazu=" + std::string(45, 'A') +
          "\n[Ident]\nPozznak=" + std::string(25, 'C') + "\n");
    auto w = open();
    struct Row {
        int box;
        int loaded;  // characters shown after the load
        int limit;
    };
    for (const Row& r : {Row{1, 4, 3}, Row{3, 41, 40}, Row{9, 19, 15}}) {
        QLineEdit* box = w->box(r.box);
        ASSERT_EQ(box->text().size(), r.loaded) << r.box;
        box->setFocus();
        box->end(false);
        QTest::keyClick(box, Qt::Key_1);
        EXPECT_EQ(box->text().size(), r.loaded) << r.box << ": grew while over its limit";
        // One character fewer still leaves no room: the speed goes from four to three, which is
        // its limit, and the callsign from 19 to 18, still above 15. The key that follows is
        // refused in each case.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_1);
        EXPECT_EQ(box->text().size(), r.loaded - 1) << r.box << ": typed back past its limit";
        // Down to one below the limit, so that the first 2 fits and the second is refused: the
        // speed shrinks to 14 and ends as 142.
        while (box->text().size() > r.limit - 1)
            QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("22"));
        EXPECT_EQ(box->text().size(), r.limit) << r.box;
    }
    EXPECT_EQ(toQString(w->EditSpeed), w->box(1)->text());
    EXPECT_EQ(toQString(w->EditMessage[0]), w->box(3)->text());
    EXPECT_EQ(toQString(w->EditCallsign), w->box(9)->text());
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.has_value());
    const std::string file = readAll(ini);
    // The 39 letters left after deleting, then the one 2 that fitted; the callsign in the same way
    // keeps 14.
    EXPECT_NE(file.find("F1-Vadazu=" + std::string(39, 'A') + "2\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Pozznak=" + std::string(14, 'C') + "2\n"), std::string::npos) << file;
}

// A first start: the boxes show what the keyer runs with, nothing is out of range, and a save
// writes it.
TEST_F(SettingsWindowFixture, WithoutTheFileOrItsKeysItShowsAndSavesTheValuesInUse) {
    // An empty string stands for no file at all, the second has neither key, and the third has the
    // speed alone, so that a value from the file and a replacement are seen side by side.
    for (const char* file : {"", "[Uredjaji]\nTon=off\n", "[Paramet]\nBrzina=150\n"}) {
        // The save of the previous pass left a file here, which would hide the case of a missing
        // one.
        fs::remove(ini);
        if (*file)
            write(file);
        told.clear();
        auto w = open();
        const bool speedInFile = std::string_view(file).find("Brzina") != std::string_view::npos;
        EXPECT_EQ(w->box(1)->text(), speedInFile ? QStringLiteral("150") : QStringLiteral("140"))
            << file;
        EXPECT_EQ(w->box(2)->text(), QStringLiteral("700")) << file;
        for (int b = 3; b <= 11; ++b)
            EXPECT_EQ(w->box(b)->text(), QString()) << file << " box " << b;
        EXPECT_TRUE(told.isEmpty()) << file << ": " << told.join(QLatin1Char('|')).toStdString();
        QTest::mouseClick(w->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(saved.has_value()) << file;
        const std::string after = readAll(ini);
        // The line must end in a bare \n, so neither a new file nor one with such line ends is
        // given \r\n by a save.
        EXPECT_NE(after.find(speedInFile ? "Brzina=150\n" : "Brzina=140\n"), std::string::npos)
            << after;
        EXPECT_NE(after.find("Frekvenc=700\n"), std::string::npos) << after;
    }
}

TEST_F(SettingsWindowFixture, CancelEscAndCloseLeaveTheFileByteForByte) {
    write(kFile);
    auto w = open();
    // Gives the window a change to lose; without it an unwanted save could leave the same bytes.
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
    // One from the cancel and one from this close: each closing calls back once.
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(readAll(ini), kFile);
}

TEST_F(SettingsWindowFixture, SaveCreatesAMissingFileWithAllElevenKeys) {
    // Nothing was written before, so the save has to make the file and its sections.
    auto w = open();
    w->box(1)->setText(QStringLiteral("120"));
    w->box(2)->setText(QStringLiteral("650"));
    // Boxes 3 to 8 become MSG 1 to MSG 6, so a message under the wrong key would show in the file.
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
    // The window still holds the 150 it loaded, but that box was not touched, so its old value
    // must not replace the 120 now in the file.
    EXPECT_NE(file.find("Brzina=120"), std::string::npos) << "the other save was taken back\n"
                                                          << file;
    EXPECT_NE(file.find("Pozznak=YU1XYZ"), std::string::npos) << file;
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("changed by another program")))
        << told[0].toStdString();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->speed, U"120") << "the keyer takes the file as it now stands";
}

// A frequency that is no number, written by hand while the window was open, comes back in the
// values the keyer takes: the keyer goes on with the load's replacement and its one message.
TEST_F(SettingsWindowFixture, AFrequencyDamagedBehindTheWindowIsNoFaultOfTheKeyer) {
    write(kFile);
    IniSettingsStore store(ini.string());
    test::Harness h;
    h.keyer.setSettingsStore(&store);
    auto w = open();
    std::string file = kFile;
    // 12 is the length of the text being replaced, so the rest of the file, its line end included,
    // stays as it was.
    file.replace(file.find("Frekvenc=800"), 12, "Frekvenc=abc");
    write(file);
    w->box(9)->setText(QStringLiteral("YU1XYZ"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.has_value());
    // The frequency box was left alone, so the save hands back what the file now holds, as text
    // and not as a number.
    ASSERT_EQ(saved->frequency, U"abc");
    afterSettingsWindow(h.keyer, saved);
    // Neither the abc nor the 800 the window had loaded: the keyer falls back to 700 and still
    // takes the new callsign.
    EXPECT_EQ(h.state().ToneFrequency, 700);
    EXPECT_EQ(h.state().Callsign, U"YU1XYZ");
    ASSERT_EQ(h.view.messages.size(), 1u);
    EXPECT_NE(h.view.messages[0].find("abc"), std::string::npos) << h.view.messages[0];
}

TEST_F(SettingsWindowFixture, SavedValuesReachTheKeyerButTheToneWaitsForZvuk) {
    write(kFile);
    IniSettingsStore store(ini.string());
    test::Harness h;
    h.keyer.setSettingsStore(&store);
    // Brings the keyer to the file's values first, so the active tone noted next is the one from
    // before the save.
    h.keyer.SettingsWindowClosed();
    const int toneBefore = h.state().ActiveToneFrequency;

    auto w = open();
    w->box(2)->setText(QStringLiteral("1000"));
    w->box(3)->setText(QStringLiteral("NEW F1"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.has_value());
    afterSettingsWindow(h.keyer, saved);
    EXPECT_EQ(h.view.texts[Control::Text1_1], U"1000");
    EXPECT_EQ(h.state().ActiveToneFrequency, toneBefore);
    EXPECT_EQ(h.state().MessageF[0], U"NEW F1");
    // The display already shows 1000 while the active tone is unchanged; it is compared again
    // after the second press, by which time it has taken the new frequency.
    h.keyer.Command10_Click();
    h.keyer.Command10_Click();
    EXPECT_EQ(h.state().ActiveToneFrequency, 1000);
}

// Sacuvaj as the program runs it: the typed values into the file, then into the keyer through
// its closing handling, and the main window's displays from the file read back.
TEST_F(SettingsWindowFixture, SaveTakesTheTypedValuesToTheFileAndTheKeyer) {
    write(kFile);
    IniSettingsStore store(ini.string());
    test::Harness h;
    h.keyer.setSettingsStore(&store);
    // With no saved values the closing handling still loads the file, which gives the keyer its
    // 150. That makes the later 120 a change brought about by the save.
    afterSettingsWindow(h.keyer, std::nullopt);
    ASSERT_EQ(h.state().Speed, 150);

    auto w = open();
    // Replaces the text key by key, so the values pass through the same limits as an operator's
    // typing, which setText would go round.
    const auto retype = [&](int box, const QString& text) {
        w->box(box)->selectAll();
        QTest::keyClicks(w->box(box), text);
    };
    retype(1, QStringLiteral("120"));
    retype(2, QStringLiteral("900"));
    retype(5, QStringLiteral("UR 599"));
    retype(9, QStringLiteral("YU7XX"));
    retype(10, QStringLiteral("Ana"));
    retype(11, QStringLiteral("Novi Sad"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_EQ(closed, 1);
    afterSettingsWindow(h.keyer, saved);

    const std::string file = readAll(ini);
    // F1 was not retyped and keeps its old spelling, while F3 is a key the file did not have and
    // is added with the file's \r\n.
    for (const char* line :
         {"Brzina=120\r\n", "Frekvenc=900\r\n", "F1-Vadazu=CQ CQ DE YU1ABC\r\n",
          "F3-vadazu=UR 599\r\n", "Pozznak=YU7XX\r\n", "Operator=Ana\r\n", "QTH=Novi Sad\r\n"}) {
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    }
    EXPECT_EQ(h.state().Speed, 120);
    // The unit delay and the spin button have to move with the speed, or the keyer would send at
    // one speed and show another.
    EXPECT_EQ(h.state().UnitDelay, 80);
    EXPECT_EQ(h.state().SpinButton1.Value(), 120);
    EXPECT_EQ(h.state().ToneFrequency, 900);
    EXPECT_EQ(h.state().MessageF[0], U"CQ CQ DE YU1ABC");
    EXPECT_EQ(h.state().MessageF[2], U"UR 599");
    EXPECT_EQ(h.state().Callsign, U"YU7XX");
    EXPECT_EQ(h.state().OperatorName, U"Ana");
    EXPECT_EQ(h.state().Qth, U"Novi Sad");
    EXPECT_EQ(h.view.texts[Control::Text1_0], U"120");
    EXPECT_EQ(h.view.texts[Control::Text1_1], U"900");
    EXPECT_EQ(h.view.texts[Control::Text5], U"YU7XX");
    EXPECT_EQ(h.view.texts[Control::Text7], U"Ana");
    EXPECT_EQ(h.view.texts[Control::Text8], U"Novi Sad");
}

TEST_F(SettingsWindowFixture, NotAWholeNumberIsNotSaved) {
    write(kFile);
    auto w = open();
    w->box(2)->setText(QStringLiteral("abc"));
    told.clear();
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closed, 0);
    // The message is not the range one, which has no "frequency" in it. A number out of range is
    // told and saved; a text that is no number stops the save, and the window stays open for a
    // correction.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("frequency")));
    EXPECT_EQ(readAll(ini), kFile);
}

TEST_F(SettingsWindowFixture, AFailedSaveSaysSoAndKeepsTheWindowOpen) {
    // A folder where the file should be fails for every user, root included.
    fs::create_directories(ini);
    auto w = open();
    // Both numbers are in range, so the one message expected below can come only from the failed
    // write.
    w->box(1)->setText(QStringLiteral("120"));
    w->box(2)->setText(QStringLiteral("650"));
    w->box(3)->setText(QStringLiteral("KEEP ME"));
    told.clear();
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromStdString(ini.string()))) << told[0].toStdString();
    // What was typed is still there, so the operator can try the save again.
    EXPECT_EQ(w->box(3)->text(), QStringLiteral("KEEP ME"));
}

TEST_F(SettingsWindowFixture, KeyingFieldsShowSaveAndReloadEveryKey) {
    // The mode is written with a capital and shown in small letters. The spacing and swap keys are
    // left out, so those two fields show their defaults, 4-11 and unchecked.
    write(kFile +
          "[Tastovanje]\r\nTaster=Ultimatic\r\nTezina=60\r\nPTTzadrska=300\r\nPTTnapred=40\r\n");
    auto w = open();
    EXPECT_EQ(w->modeBox()->currentText(), QStringLiteral("ultimatic"));
    EXPECT_EQ(w->spacingBox()->currentText(), QStringLiteral("4-11"));
    EXPECT_EQ(w->weightBox()->value(), 60);
    EXPECT_EQ(w->hangBox()->value(), 300);
    EXPECT_EQ(w->leadBox()->value(), 40);
    EXPECT_FALSE(w->swapBox()->isChecked());
    // Below the buttons, inside the grown window, clear of each other; the lead under the hang.
    const std::initializer_list<QWidget*> fields{w->modeBox(), w->spacingBox(), w->weightBox(),
                                                 w->hangBox(), w->leadBox(),    w->swapBox()};
    for (QWidget* f : fields) {
        EXPECT_GT(f->geometry().top(), w->saveButton()->geometry().bottom())
            << f->objectName().toStdString();
        EXPECT_TRUE(w->rect().contains(f->geometry())) << f->objectName().toStdString();
        // Compares each field with every other; a field always overlaps itself, so that pair is
        // let through.
        for (QWidget* g : fields) {
            EXPECT_TRUE(f == g || !f->geometry().intersects(g->geometry()))
                << f->objectName().toStdString() << " " << g->objectName().toStdString();
        }
    }
    EXPECT_EQ(w->leadBox()->geometry().left(), w->hangBox()->geometry().left());
    EXPECT_GT(w->leadBox()->geometry().top(), w->hangBox()->geometry().bottom());

    w->modeBox()->setCurrentText(QStringLiteral("iambic-b"));
    w->spacingBox()->setCurrentText(QStringLiteral("3-7"));
    w->weightBox()->setValue(45);
    // The lowest setting stands for the word space and not for a time: it shows as 7 U, is saved
    // as a key with no value and loads again as kHangWordSpace.
    w->hangBox()->setValue(w->hangBox()->minimum());
    EXPECT_EQ(w->hangBox()->text(), QStringLiteral("7 U"));
    w->leadBox()->setValue(w->leadBox()->maximum());
    EXPECT_EQ(w->leadBox()->value(), 500);
    w->swapBox()->setChecked(true);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.has_value());
    const std::string file = readAll(ini);
    for (const char* line : {"Taster=iambic-b\r\n", "Tezina=45\r\n", "PTTzadrska=\r\n",
                             "Razmak=3-7\r\n", "Zamena=1\r\n", "PTTnapred=500\r\n"}) {
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    }

    // A second window reads what the first one saved, so a key written in a form the load does not
    // take would show here.
    auto again = open();
    EXPECT_EQ(again->modeBox()->currentText(), QStringLiteral("iambic-b"));
    EXPECT_EQ(again->spacingBox()->currentText(), QStringLiteral("3-7"));
    EXPECT_EQ(again->weightBox()->value(), 45);
    EXPECT_EQ(again->hangBox()->value(), kHangWordSpace);
    EXPECT_EQ(again->leadBox()->value(), 500);
    EXPECT_TRUE(again->swapBox()->isChecked());

    // The keyer reads the same file through its own store, so the window and the keyer have to
    // agree on what each key means.
    IniSettingsStore store(ini.string());
    test::Harness h;
    h.keyer.setSettingsStore(&store);
    h.keyer.SettingsWindowClosed();
    EXPECT_EQ(h.state().Tastovanje, (KeyingSettings{PaddleMode::IambicB, 45, Spacing::Standard3_7,
                                                    true, kHangWordSpace, 500}));
}

// Beside the buttons, clear of every other control; saved, and back in the keyer on reload.
TEST_F(SettingsWindowFixture, SerialNumberShowsSavesAndReachesTheKeyer) {
    std::string file = kFile;
    // Just before the next section's heading, which puts the key at the end of [Paramet].
    file.insert(file.find("[F-vadazu]"), "SerijskiBroj=57\r\n");
    write(file);
    auto w = open();
    EXPECT_EQ(w->serialBox()->value(), 57);
    EXPECT_TRUE(w->rect().contains(w->serialBox()->geometry()));
    // Direct children alone: the spin box's own inner parts lie within it and would count as
    // overlaps.
    for (QWidget* other : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != w->serialBox() && other->isVisible() &&
            other->objectName() != QStringLiteral("Label_Spin3")) {
            EXPECT_FALSE(other->geometry().intersects(w->serialBox()->geometry()))
                << other->objectName().toStdString();
        }
    }
    w->serialBox()->setValue(123);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    EXPECT_NE(readAll(ini).find("SerijskiBroj=123\r\n"), std::string::npos) << readAll(ini);
    IniSettingsStore store(ini.string());
    test::Harness h;
    h.keyer.setSettingsStore(&store);
    h.keyer.SettingsWindowClosed();
    EXPECT_EQ(h.state().SerijskiBroj, 123);
}

TEST_F(SettingsWindowFixture, WithoutTheSectionTheFieldsShowTodaysKeyingAndSaveNothingOfIt) {
    // kFile has no keying section, so each field shows the value that holds without one.
    write(kFile);
    auto w = open();
    EXPECT_EQ(w->modeBox()->currentText(), QStringLiteral("single"));
    EXPECT_EQ(w->spacingBox()->currentText(), QStringLiteral("4-11"));
    EXPECT_EQ(w->weightBox()->value(), 50);
    // Hang and lead show a number of units here, where a stored time such as 300 would show as
    // itself.
    EXPECT_EQ(w->hangBox()->text(), QStringLiteral("7 U"));
    EXPECT_EQ(w->leadBox()->text(), QStringLiteral("1 U"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.has_value());
    // Untouched defaults are not written, so a save leaves a file without the section as it was in
    // that respect.
    EXPECT_EQ(readAll(ini).find("Tastovanje"), std::string::npos) << readAll(ini);
}

}  // namespace
}  // namespace vadazu::console

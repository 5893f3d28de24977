// The main window: controls where the table puts them, key preview into the keyer, the
// virtual paddle on the Ctrl keys, and a view that coalesces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "console/Layout.h"
#include "console/MainWindow.h"
#include "console/QtView.h"
#include "platform/SerialDevice.h"
#include "tests/console/MessageRecorder.h"
#include "tests/engine/Harness.h"
#include "tests/platform/FakeSyscalls.h"

namespace vadazu::console {
namespace {

using test::MessageRecorder;

// The window posting into a keyer that runs on the test's thread.
struct WindowFixture : ::testing::Test {
    WindowFixture()
        : window([this](std::function<void(Keyer&)> a) { posted.push_back(std::move(a)); },
                 h.paddle) {
        window.setMessageBoxes(sink);
        window.show();
        QApplication::setActiveWindow(&window);
        // Messages are shown once the window is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }
    void apply() {
        for (auto& a : posted)
            a(h.keyer);
        posted.clear();
    }
    void sendKey(QWidget* to, int key, const QString& text, Qt::KeyboardModifiers mods = {},
                 quint32 scanCode = 0, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent e(type, key, mods, scanCode, 0, 0, text);
        QApplication::sendEvent(to, &e);
    }

    test::Harness h;
    std::vector<std::function<void(Keyer&)>> posted;
    MessageRecorder sink;
    MainWindow window;
};

// The window's controls in twips, as the window was drawn; written here, not taken from the
// code's own table, so a wrong entry there shows.
struct TwipsPlace {
    const char* name;
    int left, top, width, height;
};
constexpr TwipsPlace kDrawn[] = {
    {"Label4_0", 0, 120, 735, 255},
    {"Label4_1", 840, 120, 855, 255},
    {"Text1_0", 0, 360, 495, 375},
    {"SpinButton1", 480, 360, 255, 375},
    {"Text1_1", 840, 360, 615, 375},
    {"SpinButton2", 1440, 360, 255, 375},
    {"Command4", 1800, 360, 735, 375},
    {"Command10", 3240, 360, 975, 375},
    {"Command1", 4440, 360, 975, 375},
    {"Command2", 5640, 360, 855, 375},
    {"Command3", 240, 960, 855, 375},
    {"Command5", 1320, 960, 855, 375},
    {"Command6", 2400, 960, 855, 375},
    {"Command7", 3480, 960, 855, 375},
    {"Command8", 4560, 960, 855, 375},
    {"Command9", 5640, 960, 855, 375},
    {"Label1_0", 120, 1560, 495, 255},
    {"Text5", 600, 1560, 1095, 285},
    {"Label1_2", 2040, 1560, 615, 255},
    {"Text7", 2760, 1560, 1215, 285},
    {"Label1_3", 4200, 1560, 615, 255},
    {"Text8", 4920, 1560, 1575, 285},
    {"Text2", 0, 1920, 6735, 375},
    {"Text3", 0, 2400, 6735, 1935},
    {"Label7", 1440, 4560, 2940, 540},
    {"Frame1", 4440, 4440, 1815, 1215},
    {"Label2", 2160, 5160, 2055, 375},
    // In the frame, relative to it.
    {"Option1", 240, 360, 255, 195},
    {"Option2", 240, 600, 255, 195},
    {"Option3", 240, 840, 255, 195},
    {"Label3", 600, 360, 975, 255},
    {"Label4_2", 600, 600, 975, 255},
    {"Label6", 600, 840, 1095, 255},
};

// 1440 twips to the inch at 96 pixels to the inch.
int pixels(int twips) {
    return static_cast<int>(std::lround(twips * 96.0 / 1440.0));
}

TEST_F(WindowFixture, EveryControlSitsWhereTheTableSaysInPixels) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Program tastovanja"));
    EXPECT_EQ(window.size(), QSize(pixels(6780), pixels(5715)));
    for (const TwipsPlace& p : kDrawn) {
        auto* w = window.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(),
                  QRect(pixels(p.left), pixels(p.top), pixels(p.width), pixels(p.height)))
            << p.name;
    }
    // The separators, 2 px thick, from x 0 to 6720 twips on their y.
    for (const auto& [name, y] : {std::pair{"Line1_0", 840}, std::pair{"Line1_1", 1440}}) {
        auto* line = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(line->x(), 0);
        EXPECT_EQ(line->width(), pixels(6720));
        EXPECT_EQ(line->height(), 2);
        EXPECT_TRUE(line->geometry().contains(0, pixels(y))) << name;
    }
    struct Caption {
        const char* name;
        const char* text;
        const char* tip;
    };
    for (const Caption& c :
         {Caption{"Command4", "Opcije", "Opcije programa"}, Caption{"Command10", "ZVUK", "Predaja"},
          Caption{"Command1", "TX", "Predaja"}, Caption{"Command2", "Pauza", "Pauza"},
          Caption{"Command3", "F1", ""}, Caption{"Command9", "F6", ""}}) {
        auto* b = window.findChild<QPushButton*>(QString::fromLatin1(c.name));
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(c.tip));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << c.name;
    }
    EXPECT_TRUE(window.findChild<QRadioButton*>(QStringLiteral("Option1"))->isChecked());
    EXPECT_TRUE(window.sendBuffer()->hasFocus());
}

// Fonts and colours as the window was drawn, also written here and not taken from the table.
// Sizes in pixels at 96 dpi; colours as text and background (for a button, its face).
struct Look {
    const char* name;
    int pixelSize;
    bool bold, italic, underline;
    const char* fore;  // nullptr: the parent's
    const char* back;
};
constexpr Look kLooks[] = {
    {"Label4_0", 13, true, false, false, "#400000", nullptr},
    {"Label4_1", 13, true, false, false, "#400000", nullptr},
    {"Text1_0", 13, true, false, false, "#0000ff", "#ffffc0"},
    {"Text1_1", 13, true, false, false, "#0000ff", "#ffffc0"},
    {"Command4", 11, true, false, false, nullptr, nullptr},
    {"Command1", 11, true, false, false, nullptr, nullptr},
    {"Command3", 11, true, false, false, nullptr, nullptr},
    {"Command9", 11, true, false, false, nullptr, nullptr},
    {"Line1_0", 11, false, false, false, nullptr, "#008000"},
    {"Line1_1", 11, false, false, false, nullptr, "#008000"},
    {"Label1_0", 16, true, false, true, nullptr, nullptr},
    {"Label1_4", 16, true, false, true, nullptr, nullptr},
    {"Text5", 11, true, false, false, "#ff0000", nullptr},
    {"Text9", 11, true, false, false, "#ff0000", nullptr},
    {"Text2", 11, false, false, false, "#404040", "#c0ffff"},
    {"Text3", 11, true, false, false, "#000000", "#ffffff"},
    {"Frame1", 11, false, false, false, "#c000c0", nullptr},
    {"Label3", 11, false, false, false, "#804040", nullptr},
    {"Label6", 11, false, false, false, "#804040", nullptr},
    {"Label2", 11, true, true, false, "#004000", nullptr},
};

TEST_F(WindowFixture, EveryControlHasTheFontAndColoursOfTheForm) {
    for (const Look& l : kLooks) {
        auto* w = window.findChild<QWidget*>(QString::fromLatin1(l.name));
        ASSERT_NE(w, nullptr) << l.name;
        const QFont f = w->font();
        EXPECT_EQ(f.family(), QStringLiteral("Liberation Sans")) << l.name;
        EXPECT_EQ(f.pixelSize(), l.pixelSize) << l.name;
        EXPECT_EQ(f.bold(), l.bold) << l.name;
        EXPECT_EQ(f.italic(), l.italic) << l.name;
        EXPECT_EQ(f.underline(), l.underline) << l.name;
        const QPalette& p = w->palette();
        if (l.fore) {
            EXPECT_EQ(p.color(QPalette::WindowText).name(), QLatin1String(l.fore)) << l.name;
        }
        if (l.back) {
            EXPECT_EQ(p.color(QPalette::Window).name(), QLatin1String(l.back)) << l.name;
        }
    }
    // The buttons' faces as the keyer names their colours: the menu's and the button face's.
    for (const auto& [name, colour] :
         {std::pair{"Command10", 0x80000004u}, std::pair{"Command1", 0x80000004u},
          std::pair{"Command2", 0x8000000Fu}}) {
        EXPECT_EQ(
            window.findChild<QWidget*>(QString::fromLatin1(name))->property("backColour").toUInt(),
            colour)
            << name;
    }
}

TEST_F(WindowFixture, TypedKeysReachTheKeyerAndTheFocusedBox) {
    auto* text2 = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    text2->setFocus();
    QTest::keyClicks(text2, QStringLiteral("cq"));
    sendKey(text2, Qt::Key_Backspace, QStringLiteral("\b"));
    sendKey(text2, Qt::Key_Return, QStringLiteral("\r"));
    sendKey(text2, Qt::Key_W, QStringLiteral("w"));
    apply();
    EXPECT_EQ(h.state().Text1Pri, U"cw");
    EXPECT_EQ(text2->text(), QStringLiteral("cw"));  // not consumed
}

TEST_F(WindowFixture, MessageKeysWithShiftAndEsc) {
    h.store.settings.messages[2] = U"TEST";
    h.reload();
    sendKey(window.sendBuffer(), Qt::Key_F3, {}, Qt::ShiftModifier);
    sendKey(window.sendBuffer(), Qt::Key_Escape, QStringLiteral("\x1b"));
    apply();
    EXPECT_EQ(h.state().Text1Pri, U"TEST");
    EXPECT_EQ(h.state().Prekini, 1);
}

TEST_F(WindowFixture, CtrlKeysAreThePaddleContacts) {
    QWidget* to = window.sendBuffer();
    struct Step {
        quint32 scanCode;
        QEvent::Type type;
        std::uint8_t status;
    };
    for (const Step& s :
         {Step{37, QEvent::KeyPress, kStatusDot}, Step{105, QEvent::KeyPress, kStatusBoth},
          Step{37, QEvent::KeyRelease, kStatusDash}, Step{105, QEvent::KeyRelease, kStatusIdle}}) {
        sendKey(to, Qt::Key_Control, {}, Qt::ControlModifier, s.scanCode, s.type);
        EXPECT_EQ(h.paddle->status(), s.status) << s.scanCode;
    }
    // A contact held as the window closes is let go.
    sendKey(to, Qt::Key_Control, {}, Qt::ControlModifier, 37);
    window.close();
    EXPECT_EQ(h.paddle->status(), kStatusIdle);
}

// Ctrl is the paddle on a simulated port, and then no shortcut of a box; on a real port the
// box's shortcuts work as usual.
TEST_F(WindowFixture, CtrlShortcutsOnlyWhereCtrlIsNotThePaddle) {
    auto* text2 = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    for (const bool simulated : {false, true}) {
        if (simulated)
            window.showPortSimulated(0, "sim");
        EXPECT_EQ(window.keyboardPaddle(), simulated);
        text2->setText(QStringLiteral("cq de"));
        text2->setFocus();
        text2->deselect();
        sendKey(text2, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
        EXPECT_EQ(text2->hasSelectedText(), !simulated) << simulated;
    }
}

// Uredjaji Rucica: keyboard makes Ctrl the paddle on every port, a paddle of its own on none.
TEST_F(WindowFixture, CtrlIsThePaddleWhereRucicaPutsIt) {
    using Where = MainWindow::CtrlPaddle;
    struct Row {
        Where where;
        bool simulated;
        bool paddle;
    };
    auto* text2 = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    for (const Row& r :
         {Row{Where::OnSimulatedPort, false, false}, Row{Where::OnSimulatedPort, true, true},
          Row{Where::Always, false, true}, Row{Where::Always, true, true},
          Row{Where::Never, true, false}, Row{Where::Never, false, false}}) {
        window.setCtrlPaddle(r.where);
        if (r.simulated) {
            window.showPortSimulated(0, "sim");
        } else {
            window.showPortDevice(0);
        }
        EXPECT_EQ(window.keyboardPaddle(), r.paddle) << int(r.where) << r.simulated;
        text2->setText(QStringLiteral("cq de"));
        text2->setFocus();
        text2->deselect();
        sendKey(text2, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
        EXPECT_EQ(text2->hasSelectedText(), !r.paddle) << int(r.where) << r.simulated;
    }
}

// Rucica=keyboard on a real serial port: both Ctrl keys squeezed key iambic B on its lines,
// edge for edge where the keyer's time puts them; without it, Ctrl keys nothing there.
TEST_F(WindowFixture, TheKeyboardPaddleKeysARealSerialPortInIambicB) {
    for (const bool keyboard : {true, false}) {
        test::FakeSyscalls sys;  // outlives the device's threads
        test::Harness k;
        MainWindow w([](std::function<void(Keyer&)>) {}, k.paddle);
        sys.addNode("/dev/ttyUSB0", test::FakeSyscalls::Kind::Serial);
        ASSERT_EQ(k.bus.bind(0, std::make_unique<SerialDevice>("/dev/ttyUSB0", sys)), "");
        KeyboardPaddle source(k.paddle);
        if (keyboard) {
            k.keyer.setPaddleSource(&source);
            w.setCtrlPaddle(MainWindow::CtrlPaddle::Always);
        }
        k.keyer.setKeying({PaddleMode::IambicB});
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QWidget* to = w.sendBuffer();
        const auto ctrl = [&](std::int64_t us, quint32 scanCode, QEvent::Type type) {
            k.clock.at(us, [this, to, scanCode, type] {
                sendKey(to, Qt::Key_Control, {}, Qt::ControlModifier, scanCode, type);
            });
        };
        // Left Ctrl (dot) at 10 ms, Right Ctrl (dash) joins half a unit later, both let go in
        // the third element.
        constexpr std::int64_t t = 10 * test::kMs, u = 60 * test::kMs;
        ctrl(t, 37, QEvent::KeyPress);
        ctrl(t + u / 2, 105, QEvent::KeyPress);
        ctrl(t + 13 * u / 2, 37, QEvent::KeyRelease);
        ctrl(t + 13 * u / 2, 105, QEvent::KeyRelease);
        sys.clearLog();
        k.runUntil(2000 * test::kMs);
        using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
        if (!keyboard) {
            EXPECT_EQ(k.keyDownSpans(), Spans{});
            EXPECT_EQ(sys.logNow(), std::vector<std::string>{});
            k.bus.closeAll();
            continue;
        }
        EXPECT_EQ(k.keyDownSpans(), (Spans{{t, t + u},
                                           {t + 2 * u, t + 5 * u},
                                           {t + 6 * u, t + 7 * u},
                                           {t + 8 * u, t + 11 * u}}));
        EXPECT_EQ(k.keying().front(), (test::Write{t, 888, 2}));
        EXPECT_EQ(k.keying().back(), (test::Write{t + 18 * u, 888, 0}));
        // On the wire: PTT (RTS) with the first element, the key line (DTR) per element.
        std::vector<std::string> wire{"TIOCMSET RTS"};
        for (int i = 0; i < 4; ++i) {
            wire.push_back("TIOCMSET DTR|RTS");
            wire.push_back("TIOCMSET RTS");
        }
        wire.push_back("TIOCMSET 0");
        EXPECT_EQ(sys.logNow(), wire);
        k.bus.closeAll();
    }
}

// The port options are smaller than the style's circle: the circle must still fit whole.
TEST_F(WindowFixture, PortOptionCirclesAreNotClipped) {
    for (const char* name : {"Option1", "Option2", "Option3"}) {
        auto* o = window.findChild<QRadioButton*>(QString::fromLatin1(name));
        ASSERT_NE(o, nullptr);
        QStyleOptionButton option;
        option.initFrom(o);
        const QRect circle =
            o->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, o);
        EXPECT_TRUE(o->rect().contains(circle))
            << name << ": circle " << circle.x() << "," << circle.y() << " " << circle.width()
            << "x" << circle.height() << " in " << o->width() << "x" << o->height();
    }
}

TEST_F(WindowFixture, AClickedButtonTakesNoKeys) {
    auto* tx = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    QTest::mouseClick(tx, Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    apply();
    EXPECT_EQ(h.state().Predaja, 1);
    EXPECT_EQ(h.state().Text1Pri, U" ");
}

TEST_F(WindowFixture, ArrowsStepTheSpinButtons) {
    h.keyer.setSpeed(140);
    auto* spin = window.findChild<SpinArrows*>(QStringLiteral("SpinButton1"));
    QTest::mouseClick(spin->upArrow(), Qt::LeftButton);
    QTest::mouseClick(spin->upArrow(), Qt::LeftButton);
    QTest::mouseClick(spin->downArrow(), Qt::LeftButton);
    apply();
    EXPECT_EQ(h.state().Speed, 141);
    EXPECT_EQ(spin->upArrow()->autoRepeatInterval(), 5);
    EXPECT_EQ(window.findChild<SpinArrows*>(QStringLiteral("SpinButton2"))
                  ->upArrow()
                  ->autoRepeatInterval(),
              50);
}

// WCAG's contrast of two colours: 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    const auto lum = [](const QColor& c) {
        const auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The sent-text line reads easily, and shows its newest end however long it is.
TEST_F(WindowFixture, TheSentLineIsLegibleAndShowsItsNewestEnd) {
    auto* line = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    EXPECT_GE(
        contrast(line->palette().color(QPalette::Text), line->palette().color(QPalette::Base)),
        4.5);
    const QString sent = QString(74, QLatin1Char('m'));
    window.setText(Control::Text2, sent);
    EXPECT_EQ(line->cursorPosition(), sent.size());
    window.setText(Control::Text3, QStringLiteral("abc"));
    EXPECT_EQ(window.sendBuffer()->cursorPosition(), 0) << "the send buffer shows its front";
}

// With no side tone possible, ZVUK never shows yellow (on); its tool tip says why.
TEST_F(WindowFixture, ZvukShowsItselfUnavailableWithTheReason) {
    auto* zvuk = window.findChild<QPushButton*>(QStringLiteral("Command10"));
    const QString why = QStringLiteral("No side tone: the settings file turns it off (Ton=off).");
    window.setSoundUnavailable(why);
    window.setBackColour(Control::Command10, kYellow);  // the keyer's start-up
    EXPECT_NE(zvuk->property("backColour").toUInt(), kYellow);
    EXPECT_FALSE(zvuk->isEnabled());
    EXPECT_EQ(zvuk->toolTip(), why);
    // A tone that becomes possible (a logger's sound system) shows the keyer's state again.
    window.setSoundUnavailable(QString());
    EXPECT_EQ(zvuk->property("backColour").toUInt(), kYellow);
    EXPECT_TRUE(zvuk->isEnabled());
    EXPECT_EQ(zvuk->toolTip(), QStringLiteral("Predaja"));
}

// The status line stands beside NR below the send buffer, and PgUp and PgDn reach the keyer.
TEST_F(WindowFixture, StatusLineBesideNrAndPageKeysStepTheSpeed) {
    auto* status = window.findChild<QLabel*>(QStringLiteral("Label7"));
    ASSERT_NE(status, nullptr);
    const QWidget* nr = window.findChild<QWidget*>(QStringLiteral("Text9"));
    const QWidget* frame = window.findChild<QWidget*>(QStringLiteral("Frame1"));
    EXPECT_GT(status->y(), window.sendBuffer()->geometry().bottom());
    EXPECT_GT(status->x(), nr->geometry().right());
    EXPECT_LT(status->geometry().right(), frame->x());
    window.setText(Control::Label7, QStringLiteral("20 WPM (PARIS 17 WPM)\npaddle single"));
    EXPECT_EQ(status->text(), QStringLiteral("20 WPM (PARIS 17 WPM)\npaddle single"));
    EXPECT_GE(status->height(), 2 * status->fontMetrics().lineSpacing());

    h.keyer.setSpeed(140);
    sendKey(window.sendBuffer(), Qt::Key_PageUp, QString());
    apply();
    EXPECT_EQ(h.state().Speed, 143);
    sendKey(window.sendBuffer(), Qt::Key_PageDown, QString());
    sendKey(window.sendBuffer(), Qt::Key_PageDown, QString());
    apply();
    EXPECT_EQ(h.state().Speed, 137);
}

TEST(MainWindowMessages, WaitUntilTheWindowIsOnScreen) {
    test::Harness h;
    MessageRecorder sink;
    MainWindow window([](std::function<void(Keyer&)>) {}, h.paddle);
    window.setMessageBoxes(sink);
    window.tell(QStringLiteral("LPT1 runs simulated."));
    window.tell(QStringLiteral("Damaged speed."));
    EXPECT_TRUE(sink.shown.isEmpty());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(sink.shown, QStringList{QStringLiteral("LPT1 runs simulated.\n\nDamaged speed.")});
    window.tell(QStringLiteral("later"));
    EXPECT_EQ(sink.shown.size(), 2);
}

TEST_F(WindowFixture, ViewFromAnotherThreadCoalescesAndNewestWins) {
    QtView view(window);
    std::thread keying([&] {
        for (int i = 0; i <= 5000; ++i)
            view.setText(Control::Text3, fromAscii(std::to_string(i)));
        view.setBackColour(Control::Command1, kYellow);
        view.notify("first");
        view.notify("second");
        view.showPortSimulated(1, "parport:/dev/parport9");
    });
    keying.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.flushes() > 0; }, 5000));
    EXPECT_EQ(window.sendBuffer()->text(), QStringLiteral("5000"));
    EXPECT_EQ(window.control(Control::Command1)->property("backColour").toUInt(), kYellow);
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_EQ(sink.shown[0], QStringLiteral("first\n\nsecond"));
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label4_2"));
    EXPECT_TRUE(label->property("simulated").toBool());
    EXPECT_TRUE(label->toolTip().contains(QStringLiteral("parport:/dev/parport9")));
}

// A device lost while keying comes back: its label no longer says the port is simulated.
TEST_F(WindowFixture, APortWhoseDeviceIsBackShowsItsDeviceAgain) {
    QtView view(window);
    std::thread keying([&] {
        view.showPortSimulated(0, "serial:/dev/ttyUSB0");
        view.showPortDevice(0);
    });
    keying.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.flushes() > 0; }, 5000));
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label3"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->property("simulated").toBool());
    EXPECT_FALSE(label->font().italic());
    EXPECT_TRUE(label->toolTip().isEmpty());
}

// A unit of 0 ms (speed 200) sends a character every millisecond: the window is brought up to
// date at most once a frame, not once per character, and still ends at the newest text.
TEST_F(WindowFixture, AFastSenderIsShownAtMostOnceAFrame) {
    QtView view(window);
    std::atomic<bool> done{false};
    std::thread keying([&] {
        for (int i = 0; !done.load(); ++i) {
            view.setText(Control::Text3, fromAscii(std::to_string(i)));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        view.setText(Control::Text3, U"last");
    });
    const auto start = std::chrono::steady_clock::now();
    QTest::qWait(500);
    done = true;
    keying.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    QTest::qWait(2 * static_cast<int>(QtView::kFrame.count()));
    // A count, not a time: a slow machine shows fewer.
    EXPECT_LE(view.flushes(), static_cast<std::size_t>(elapsed / QtView::kFrame) + 3);
    EXPECT_GE(view.flushes(), 2u);
    EXPECT_EQ(window.sendBuffer()->text(), QStringLiteral("last"));
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A character's end shows the sent line, and the next tick the send-buffer box: the window takes
// both in one repaint, not one each, and shows the newest of each. The view waits a long gather
// here, so the test's own pace cannot split the burst.
TEST_F(WindowFixture, UpdatesThatComeTogetherAreShownInOneRepaint) {
    constexpr std::chrono::milliseconds kGather{300};
    QtView view(window, kGather, kGather);
    QLineEdit* sent = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    ASSERT_NE(sent, nullptr);
    PaintCounter counter;
    sent->installEventFilter(&counter);
    window.sendBuffer()->installEventFilter(&counter);
    QTest::qWait(50);
    counter.paints = 0;
    for (int i = 0; i < 20; ++i) {
        std::thread keying([&] {
            view.setText(Control::Text2, fromAscii("sent " + std::to_string(i)));
            view.setText(Control::Text3, fromAscii("left " + std::to_string(i)));
        });
        keying.join();
        // The window's thread takes each post as it comes.
        QApplication::processEvents();
    }
    EXPECT_EQ(view.flushes(), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.flushes() > 0; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(view.flushes(), 1u);
    EXPECT_EQ(sent->text(), QStringLiteral("sent 19"));
    EXPECT_EQ(window.sendBuffer()->text(), QStringLiteral("left 19"));
    // Each box once.
    EXPECT_EQ(counter.paints, 2);
}

// The sent line at a character's end and the send-buffer box a tick later wake the window's
// thread once, when they are shown: not once for the first change and again for its timer.
TEST_F(WindowFixture, ABurstOfChangesWakesTheWindowsThreadOnce) {
    constexpr std::chrono::milliseconds kGather{50};
    QtView view(window, kGather, kGather);
    QLineEdit* sent = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    ASSERT_NE(sent, nullptr);
    for (std::size_t burst = 1; burst <= 3; ++burst) {
        SCOPED_TRACE(burst);
        std::thread keying([&] {
            view.setText(Control::Text2, fromAscii("sent " + std::to_string(burst)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            view.setText(Control::Text3, fromAscii("left " + std::to_string(burst)));
        });
        keying.join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.flushes() == burst; }, 5000));
        QTest::qWait(2 * static_cast<int>(kGather.count()));
        EXPECT_EQ(view.flushes(), burst);
        EXPECT_EQ(view.wakeups(), burst);
        EXPECT_EQ(sent->text(), QString::fromStdString("sent " + std::to_string(burst)));
        EXPECT_EQ(window.sendBuffer()->text(),
                  QString::fromStdString("left " + std::to_string(burst)));
    }
}

}  // namespace
}  // namespace vadazu::console

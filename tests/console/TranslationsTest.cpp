// The tool tips vadazu adds follow the user's language; the captions stay as they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "console/MainWindow.h"
#include "console/MessageBoxes.h"
#include "console/Translations.h"
#include "tests/engine/Harness.h"

namespace vadazu::console {
namespace {

// Each locale gets a fresh set of translators, a fresh window and a message box, and all of them
// are gone again before the next case. Both Serbian locales must give the same Latin texts, and
// both en_US and C the English ones, while the window title stays Serbian in all four.
TEST(Translations, SerbianUnderASerbianLocaleEnglishOtherwise) {
    struct Case {
        const char* locale;
        const char* sendBufferTip;
        const char* simulatedTip;
        const char* ok;  // the message boxes' button
    };
    const Case cases[] = {
        {"sr_RS", "Kucajte tekst za predaju; Shift+Insert ili desni klik lepi tekst",
         "LPT2 tastuje simulirani port: parport:/dev/parport9 nije dostupan", "U redu"},
        {"sr_Latn_RS", "Kucajte tekst za predaju; Shift+Insert ili desni klik lepi tekst",
         "LPT2 tastuje simulirani port: parport:/dev/parport9 nije dostupan", "U redu"},
        {"en_US", "Type to send; Shift+Insert or a right click pastes",
         "LPT2 keys the simulated port: parport:/dev/parport9 is not available", "OK"},
        {"C", "Type to send; Shift+Insert or a right click pastes",
         "LPT2 keys the simulated port: parport:/dev/parport9 is not available", "OK"},
    };
    // Kept because setDefault changes the locale for the whole process, and the last line puts it
    // back for tests that run later.
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The order counts: locale, then translators, then the window, whose tips are compared
        // without any later language change.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        installTranslations(*qApp);
        {
            test::Harness h;
            MainWindow window([](std::function<void(Keyer&)>) {}, h.paddle);
            // The index counts from zero, so 1 is the port that the tip calls LPT2 and whose label
            // is Label4_2.
            window.showPortSimulated(1, QStringLiteral("parport:/dev/parport9"));
            EXPECT_EQ(window.sendBuffer()->toolTip().toStdString(), c.sendBufferTip);
            EXPECT_EQ(
                window.findChild<QLabel*>(QStringLiteral("Label4_2"))->toolTip().toStdString(),
                c.simulatedTip);
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Program tastovanja"));
            window.show();
            qtMessageBoxes().show(&window, QStringLiteral("LPT1 runs simulated."));
            // The box is looked up as a child of the window, which works only because show()
            // returns while the box is still open.
            auto* box = window.findChild<QMessageBox*>();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->button(QMessageBox::Ok)->text().toStdString(), c.ok);
            box->button(QMessageBox::Ok)->click();
        }
        // Removed again, for the next case and the other tests.
        for (QTranslator* t : qApp->findChildren<QTranslator*>())
            delete t;
    }
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace vadazu::console

// The program's own message boxes, the ones the tests' recorder stands in for elsewhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "console/MessageBoxes.h"

namespace vadazu::console {
namespace {

// Exercises the real message boxes in their two forms: one shown beside a window that stays
// usable, and one that holds its caller until it is answered. Each test finds the box as a child
// of the window and passes it here for the look both forms share. A null box ends this helper, not
// the calling test.
void expectVadazuBox(const QMessageBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("vadazu"));
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(MessageBoxes, AShownBoxLeavesItsWindowWorking) {
    QWidget window;
    window.show();
    qtMessageBoxes().show(&window, QStringLiteral("LPT1 runs simulated."));
    auto* box = window.findChild<QMessageBox*>();
    expectVadazuBox(box, QStringLiteral("LPT1 runs simulated."));
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
    box->button(QMessageBox::Ok)->click();
}

TEST(MessageBoxes, AWaitingBoxReturnsOnOk) {
    QWidget window;
    window.show();
    bool answered = false;
    // showAndWait blocks, so the check and the answer are queued before it; the zero timer fires
    // once the box's own event loop runs.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_NE(QApplication::activeModalWidget(), nullptr) << "the box is not modal";
        auto* box = window.findChild<QMessageBox*>();
        expectVadazuBox(box, QStringLiteral("Brzina mora biti u granicama 10 - 200"));
        if (box) {
            answered = true;
            box->done(QMessageBox::Ok);
        }
    });
    qtMessageBoxes().showAndWait(&window, QStringLiteral("Brzina mora biti u granicama 10 - 200"));
    // Proves that the queued answer, not something else, ended the wait.
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace vadazu::console

#pragma once
// In place of the message boxes: keeps what the window would have shown, and answers at once.
#include <QStringList>

#include "console/MessageBoxes.h"

namespace vadazu::test {

struct MessageRecorder : console::MessageBoxes {
    void show(QWidget*, const QString& text) override { shown << text; }
    void showAndWait(QWidget*, const QString& text) override { shown << text; }
    QStringList shown;
};

}  // namespace vadazu::test

#pragma once
// What the windows tell the operator: a box titled "vadazu" with an OK button. Every window
// shows them through a `MessageBoxes`; a test puts its own in place of the real boxes and
// answers them.
#include <QString>

class QWidget;

namespace vadazu::console {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Over `parent`, and returns at once: the window goes on working under the box.
    virtual void show(QWidget* parent, const QString& text) = 0;
    // Over `parent`, modal: returns once the operator has pressed OK.
    virtual void showAndWait(QWidget* parent, const QString& text) = 0;
};

// The program's boxes: QMessageBox, with no icon.
MessageBoxes& qtMessageBoxes();

}  // namespace vadazu::console

#include "console/MessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vadazu::console {

namespace {

// The button's text in the program's language, whatever the toolkit's own translations hold.
void translateOk(QMessageBox& box) {
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("MessageBoxes", "OK"));
}

class QtMessageBoxes final : public MessageBoxes {
  public:
    void show(QWidget* parent, const QString& text) override {
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("vadazu"), text,
                                    QMessageBox::Ok, parent);
        translateOk(*box);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        box->raise();
    }
    void showAndWait(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("vadazu"), text, QMessageBox::Ok,
                        parent);
        translateOk(box);
        box.exec();
    }
};

}  // namespace

MessageBoxes& qtMessageBoxes() {
    // It holds nothing: one for the whole program is enough.
    static QtMessageBoxes boxes;
    return boxes;
}

}  // namespace vadazu::console

#include "console/MessageBoxes.h"

#include <QMessageBox>

namespace vadazu::console {

namespace {

class QtMessageBoxes final : public MessageBoxes {
  public:
    void show(QWidget* parent, const QString& text) override {
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("vadazu"), text,
                                    QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        box->raise();
    }
    void showAndWait(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("vadazu"), text, QMessageBox::Ok,
                        parent);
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

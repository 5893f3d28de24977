#pragma once
// The main window "vadazu": every control at its place, key preview, and the operator's
// actions turned into actions for the keying thread. It holds no keyer state of its own.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "console/Layout.h"
#include "console/MessageBoxes.h"
#include "console/SpinArrows.h"
#include "engine/Keyer.h"
#include "engine/SimPort.h"
#include "engine/View.h"

namespace vadazu::console {

class MainWindow : public QWidget {
  public:
    using Post = std::function<void(std::function<void(Keyer&)>)>;

    MainWindow(Post post, std::shared_ptr<VirtualPaddle> paddle);
    ~MainWindow() override;

    // Where the window's messages go, and the settings window's opened over it.
    void setMessageBoxes(MessageBoxes& boxes) { boxes_ = &boxes; }
    MessageBoxes& messageBoxes() const { return *boxes_; }
    // "Opcije": the settings window; runs on the window's thread.
    std::function<void()> onOpenSettings;
    // The close box: the program stops the keying thread (which releases the lines) and quits.
    std::function<void()> onClose;

    // --- what the keyer shows, on the window's thread
    void setText(Control control, const QString& text);
    void setBackColour(Control control, std::uint32_t colour);
    void setToolTip(Control control, const QString& text);
    void setChecked(Control control, bool checked);
    // Shown over the window; what comes before the window is on screen waits for it.
    void tell(const QString& message);
    void showPortSimulated(int port, const QString& chosenDevice);
    void showPortDevice(int port);
    // No side tone can sound: ZVUK shows itself unavailable, `reason` in its tool tip. Empty:
    // it can, and ZVUK shows the keyer's sound state again.
    void setSoundUnavailable(const QString& reason);

    QWidget* control(Control control) const;
    // Where Left and Right Ctrl are the paddle (Uredjaji Rucica): on a simulated port (port),
    // on every port (keyboard), on none (a paddle of its own).
    enum class CtrlPaddle { OnSimulatedPort, Always, Never };
    void setCtrlPaddle(CtrlPaddle where) { ctrlPaddle_ = where; }
    // Left and Right Ctrl are the paddle now.
    bool keyboardPaddle() const;
    QLineEdit* sendBuffer() const { return text3_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildLayout();
    void makeControl(const Place& place);
    void findControls();
    void finishControls();
    void connectControls();
    void setFocusOrder();
    void releasePaddle();
    void pasteIntoBuffer();
    void showMessage(const QString& message);
    bool previewKey(QKeyEvent* key, bool pressed);

    Post post_;
    std::shared_ptr<VirtualPaddle> paddle_;
    CtrlPaddle ctrlPaddle_ = CtrlPaddle::OnSimulatedPort;
    MessageBoxes* boxes_ = &qtMessageBoxes();
    bool onScreen_ = false;
    QString soundUnavailable_;
    std::uint32_t soundColour_ = kYellow;  // what the keyer last showed on ZVUK
    QStringList held_;

    QLineEdit* text1_0_ = nullptr;
    QLineEdit* text1_1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QLineEdit* text5_ = nullptr;
    QLineEdit* text7_ = nullptr;
    QLineEdit* text8_ = nullptr;
    QLineEdit* text9_ = nullptr;
    QLabel* label7_ = nullptr;
    SpinArrows* spin1_ = nullptr;
    SpinArrows* spin2_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command4_ = nullptr;
    QPushButton* command10_ = nullptr;
    std::array<QPushButton*, 6> messageButtons_{};
    QGroupBox* frame1_ = nullptr;
    std::array<QRadioButton*, 3> options_{};
    std::array<QLabel*, 3> portLabels_{};
};

// Windows key codes of the key-down handler for a Qt key, or 0 when it has none here.
int windowsKeyCode(int qtKey);

}  // namespace vadazu::console

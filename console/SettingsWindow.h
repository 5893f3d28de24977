#pragma once
// The settings window "Parametri": every value of Paramet.ini to edit, the speed and tone
// checked when the operator leaves their box or saves, saved whole or not at all. It reads and
// writes the file itself; the keyer learns of it when the window has closed, through `onClosed`.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "console/MessageBoxes.h"
#include "settings/SettingsFile.h"

namespace vadazu::console {

class SettingsWindow : public QDialog {
  public:
    SettingsWindow(std::string iniPath, QWidget* parent);
    ~SettingsWindow() override;
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Where its messages go; each waits for OK before the window goes on.
    void setMessageBoxes(MessageBoxes& boxes) { messages_ = &boxes; }
    // Runs once the window has closed, however; with the values when they were saved.
    std::function<void(const std::optional<SettingsValues>& saved)> onClosed;

    // The speed and tone the keyer runs with, shown instead of the file's.
    struct InUse {
        int speed;
        int frequencyHz;
    };
    // Fills the boxes from the file, and the speed and tone with those in use when given. No
    // check runs yet: a value out of range is told when its box is left or at the save.
    void load(const std::optional<InUse>& inUse = std::nullopt);

    // --- edit copies, following the boxes
    Text EditSpeed;
    std::optional<std::int16_t> EditFrequency;  // empty while the box holds no whole number
    std::array<Text, 6> EditMessage;            // EditMessageF1 ... EditMessageF6
    Text EditCallsign;
    Text EditOperator;
    Text EditQth;

    QLineEdit* box(int number) const { return boxes_.at(static_cast<std::size_t>(number - 1)); }
    // Section "Tastovanje", below the buttons.
    QComboBox* modeBox() const { return taster_; }
    QComboBox* spacingBox() const { return razmak_; }
    QSpinBox* weightBox() const { return tezina_; }
    QSpinBox* hangBox() const { return hang_; }  // its lowest value stands for one word space
    QSpinBox* leadBox() const { return lead_; }  // its lowest value: one unit before text only
    QCheckBox* swapBox() const { return zamena_; }
    // "SerijskiBroj", beside the buttons.
    QSpinBox* serialBox() const { return serial_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

  private:
    void changed(int number, const QString& text);
    // Tells the range of a value not yet told since its box last changed.
    void checkSpeed();
    void checkFrequency();
    void leftBox(std::size_t index);
    void limitTyping(std::size_t index);
    void boxChanged(std::size_t index, const QString& text);
    void saveAndClose();
    SettingsValues values() const;
    void tell(const QString& text);
    void addKeyingFields();
    void addSerialField();

    std::string path_;
    MessageBoxes* messages_ = &qtMessageBoxes();
    std::array<QLineEdit*, 11> boxes_{};  // Text1 ... Text11
    std::array<QString, 11> shown_;       // each box's text as its change handling last saw it
    // The speed and the frequency changed since their range was last checked.
    bool speedUnchecked_ = false;
    bool frequencyUnchecked_ = false;
    bool closing_ = false;  // a box losing the focus as the window closes is no leaving
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QComboBox* taster_ = nullptr;
    QComboBox* razmak_ = nullptr;
    QSpinBox* tezina_ = nullptr;
    QSpinBox* hang_ = nullptr;
    QSpinBox* lead_ = nullptr;
    QCheckBox* zamena_ = nullptr;
    QSpinBox* serial_ = nullptr;
    std::optional<SettingsValues> saved_;
    SettingsValues loaded_;  // what load() read: a save writes only what was edited since
};

}  // namespace vadazu::console

#include "console/SettingsWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "console/Colours.h"
#include "console/Layout.h"
#include "console/QtHelpers.h"
#include "platform/Streams.h"

namespace vadazu::console {

namespace {

struct BoxPlace {
    const char* name;
    int left, top, width, height;
    int limit;  // characters the operator may type
};

// Text1 ... Text11. The message boxes take the 40 characters the main window loads and sends.
constexpr std::array<BoxPlace, 11> kBoxes{{
    {"Text1", 1080, 960, 615, 285, 3},
    {"Text2", 1080, 1320, 615, 285, 4},
    {"Text3", 1080, 1800, 4455, 285, 40},
    {"Text4", 1080, 2160, 4455, 285, 40},
    {"Text5", 1080, 2520, 4455, 285, 40},
    {"Text6", 1080, 2880, 4455, 285, 40},
    {"Text7", 1080, 3240, 4455, 285, 40},
    {"Text8", 1080, 3600, 4455, 285, 40},
    {"Text9", 2640, 960, 1095, 285, 15},
    {"Text10", 2640, 1320, 1455, 285, 15},
    {"Text11", 4320, 960, 1215, 285, 15},
}};

struct LabelPlace {
    const char* name;
    const char* caption;
    int left, top, width, height;
    bool message;  // the F-text labels have the inactive-border background
    int box;       // the number of the box it labels
};

constexpr std::array<LabelPlace, 11> kLabels{{
    {"Label2_0", "Brzina", 120, 960, 855, 255, false, 1},
    {"Label2_1", "Poz.znak", 1800, 960, 855, 255, false, 9},
    {"Label2_3", "QTH", 3840, 960, 855, 255, false, 11},
    {"Label3", "Frekvencija", 120, 1320, 855, 255, false, 2},
    {"Label2_2", "Operator", 1800, 1320, 855, 255, false, 10},
    {"Label4_0", "F1-tekst", 120, 1800, 855, 255, true, 3},
    {"Label4_1", "F2-tekst", 120, 2160, 855, 255, true, 4},
    {"Label4_2", "F3-tekst", 120, 2520, 855, 255, true, 5},
    {"Label4_3", "F4-tekst", 120, 2880, 855, 255, true, 6},
    {"Label4_4", "F5-tekst", 120, 3240, 855, 255, true, 7},
    {"Label4_5", "F6-tekst", 120, 3600, 855, 255, true, 8},
}};

// Section "Tastovanje", in rows below the buttons.
struct FieldPlace {
    const char* name;
    const char* caption;  // of its label
    int labelLeft, left, top, width;
};
constexpr int kFieldHeight = 285;
constexpr std::array<FieldPlace, 6> kKeyingFields{{
    {"Combo1", "Taster", 120, 1080, 4620, 1335},
    {"Combo2", "Razmak", 2640, 3720, 4620, 855},
    {"Check1", "", 0, 4680, 4620, 1020},
    {"Spin1", "Tezina", 120, 1080, 4980, 735},
    {"Spin2", "PTT zadrska", 2640, 3720, 4980, 1215},
    {"Spin4", "PTT napred", 2640, 3720, 5340, 1215},
}};

// The contest serial number: label and box in the free place right of the buttons.
constexpr FieldPlace kSerialField{"Spin3", "Ser. broj", 3360, 4320, 4125, 1215};

constexpr int kSettingsClientWidth = 5760;
constexpr int kSettingsClientHeight = 5760;
constexpr int kActiveLeft = 7600;
constexpr int kActiveTop = 4000;

// The title or a button, as the layout table has it.
template <typename Widget>
Widget* fromTable(std::string_view name, QWidget* parent) {
    const auto& rows = console::kSettingsPlaces;
    const console::Place& p = *std::find_if(rows.begin(), rows.end(),
                                            [name](const auto& row) { return row.name == name; });
    auto* w = new Widget(console::latin1(p.caption), parent);
    w->setObjectName(console::latin1(p.name));
    w->setGeometry(px(p.left), px(p.top), px(p.width), px(p.height));
    if (p.font)
        w->setFont(console::windowFont(*p.font));
    if (p.fore != console::kNoColour) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, console::toQColor(p.fore, palette));
        w->setPalette(palette);
    }
    return w;
}

// Where a box's line of text starts, from its top: the box centres it inside its frame.
int textLineTop(const QLineEdit* box) {
    QStyleOptionFrame frame;
    frame.initFrom(box);
    frame.rect = box->rect();
    frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
    frame.state |= QStyle::State_Sunken;
    const QRect inside = box->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &frame, box)
                             .marginsRemoved(box->textMargins());
    return inside.top() + (inside.height() - box->fontMetrics().height() + 1) / 2;
}

// A whole number as the box holds it: digits with an optional sign, blanks around allowed;
// nothing beyond what `Int` holds (the parser saturates there).
template <typename Int>
std::optional<Int> wholeNumber(const QString& text) {
    const std::optional<std::int64_t> n = vadazu::wholeNumber(text.trimmed().toStdU32String());
    constexpr std::int64_t kSaturated = INT64_C(1) << 40;
    if (!n || *n >= kSaturated || *n <= -kSaturated || *n < std::numeric_limits<Int>::min() ||
        *n > std::numeric_limits<Int>::max())
        return std::nullopt;
    return static_cast<Int>(*n);
}

const QString kSpeedMessage = QStringLiteral("Brzina mora biti u granicama 10 - 200");
const QString kFrequencyMessage = QStringLiteral("Frekvencija mora biti u granicama 500 - 2000");

// A field's caption, blue as the window's other labels.
void addFieldLabel(QWidget* window, const FieldPlace& f) {
    auto* label = new QLabel(QString::fromLatin1(f.caption), window);
    label->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(f.name));
    label->setGeometry(px(f.labelLeft), px(f.top), px(f.left - f.labelLeft - 60), px(255));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
}

}  // namespace

SettingsWindow::SettingsWindow(std::string iniPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      path_(std::move(iniPath)) {
    setObjectName(QStringLiteral("vadazu1"));
    setWindowTitle(QStringLiteral("Parametri"));
    setModal(true);
    setFixedSize(px(kSettingsClientWidth), px(kSettingsClientHeight));
    setFont(console::windowFont(8.25, false));
    setSizeGripEnabled(false);

    fromTable<QLabel>("Label1", this);

    std::array<QLabel*, kLabels.size()> labels{};
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        const LabelPlace& l = kLabels[i];
        auto* label = new QLabel(QString::fromLatin1(l.caption), this);
        labels[i] = label;
        label->setObjectName(QString::fromLatin1(l.name));
        label->setGeometry(px(l.left), px(l.top), px(l.width), px(l.height));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        p.setColor(QPalette::Window,
                   l.message ? p.color(QPalette::Mid) : p.color(QPalette::Button));
        label->setPalette(p);
        label->setAutoFillBackground(true);
    }

    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        const BoxPlace& b = kBoxes[i];
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(b.name));
        box->setGeometry(px(b.left), px(b.top), px(b.width), px(b.height));
        QPalette p = box->palette();
        p.setColor(QPalette::Base, QColor(255, 255, 192));
        box->setPalette(p);
        boxes_[i] = box;
        limitTyping(i);
        connect(box, &QLineEdit::textChanged, this,
                [this, i](const QString& text) { boxChanged(i, text); });
        connect(box, &QLineEdit::editingFinished, this, [this, i] { leftBox(i); });
    }

    // Each label's text stands on the line of its box's text.
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        QLabel* label = labels[i];
        const QLineEdit* b = box(kLabels[i].box);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, std::max(0, b->y() + textLineTop(b) - label->y()), 0, 0);
    }

    cancel_ = fromTable<QPushButton>("Command2", this);
    save_ = fromTable<QPushButton>("Command3", this);
    for (QPushButton* b : {cancel_, save_}) {
        // Neither is the default button: Enter does nothing of its own.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveAndClose(); });

    const std::array<QWidget*, 13> order{boxes_[0], boxes_[1], boxes_[2], boxes_[3], boxes_[4],
                                         boxes_[5], boxes_[6], boxes_[7], cancel_,   save_,
                                         boxes_[8], boxes_[9], boxes_[10]};
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    addKeyingFields();
    addSerialField();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

SettingsWindow::~SettingsWindow() {
    // A box loses the focus as the window goes: no check then.
    for (QLineEdit* b : boxes_)
        disconnect(b, &QLineEdit::editingFinished, this, nullptr);
}

void SettingsWindow::addKeyingFields() {
    for (const FieldPlace& f : kKeyingFields) {
        if (*f.caption == '\0')
            continue;
        addFieldLabel(this, f);
    }
    const auto place = [this](QWidget* w, const FieldPlace& f) {
        w->setObjectName(QString::fromLatin1(f.name));
        w->setGeometry(px(f.left), px(f.top), px(f.width), px(kFieldHeight));
    };
    taster_ = new QComboBox(this);
    for (PaddleMode m : kPaddleModes)
        taster_->addItem(console::latin1(paddleModeName(m)));
    place(taster_, kKeyingFields[0]);
    razmak_ = new QComboBox(this);
    for (Spacing sp : {Spacing::Classic4_11, Spacing::Standard3_7})
        razmak_->addItem(console::latin1(spacingName(sp)));
    place(razmak_, kKeyingFields[1]);
    zamena_ = new QCheckBox(QStringLiteral("Zamena"), this);
    zamena_->setToolTip(
        QCoreApplication::translate("SettingsWindow", "Swap the dot and dash contacts"));
    place(zamena_, kKeyingFields[2]);
    tezina_ = new QSpinBox(this);
    tezina_->setRange(kMinWeight, kMaxWeight);
    tezina_->setToolTip(QCoreApplication::translate("SettingsWindow", "Weighting: 50 is normal"));
    place(tezina_, kKeyingFields[3]);
    hang_ = new QSpinBox(this);
    // The lowest value is no time of its own: one word space at the speed in force.
    hang_->setRange(kHangWordSpace, kMaxHangMs);
    hang_->setSpecialValueText(QStringLiteral("7 U"));
    hang_->setSuffix(QStringLiteral(" ms"));
    hang_->setToolTip(QCoreApplication::translate("SettingsWindow",
                                                  "PTT hang time after the last paddle element"));
    place(hang_, kKeyingFields[4]);
    lead_ = new QSpinBox(this);
    // The lowest value is no time of its own: one unit before text, none before the paddle.
    lead_->setRange(kLeadAsBefore, kMaxLeadMs);
    lead_->setSpecialValueText(QStringLiteral("1 U"));
    lead_->setSuffix(QStringLiteral(" ms"));
    lead_->setToolTip(QCoreApplication::translate(
        "SettingsWindow",
        "PTT lead before the first element of text, paddle and tune; the lowest value is one "
        "unit before text and none before the paddle"));
    place(lead_, kKeyingFields[5]);
    QWidget* previous = boxes_[10];
    for (QWidget* w :
         std::initializer_list<QWidget*>{taster_, razmak_, zamena_, tezina_, hang_, lead_}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

void SettingsWindow::addSerialField() {
    const FieldPlace& f = kSerialField;
    addFieldLabel(this, f);
    serial_ = new QSpinBox(this);
    serial_->setObjectName(QString::fromLatin1(f.name));
    serial_->setGeometry(px(f.left), px(f.top), px(f.width), px(kFieldHeight));
    serial_->setRange(1, kMaxSerialNumber);
    serial_->setToolTip(QCoreApplication::translate(
        "SettingsWindow", "The next contest serial number, sent by {NR} and {CUTNR}"));
    setTabOrder(lead_, serial_);
}

// Typing stops at the box's limit: an edit that would make the text longer than the limit (or
// than it was, while a longer text the program put in is there) keeps only what fits, before
// the box's change handling sees it. Text the program puts in is shown whole.
void SettingsWindow::limitTyping(std::size_t index) {
    QLineEdit* box = boxes_[index];
    connect(box, &QLineEdit::textEdited, box, [this, box, index](const QString& text) {
        const qsizetype allowed = std::max<qsizetype>(kBoxes[index].limit, shown_[index].size());
        const qsizetype excess = text.size() - allowed;
        if (excess <= 0)
            return;
        const int cursor = std::max(0, box->cursorPosition() - static_cast<int>(excess));
        QString cut = text;
        cut.remove(cursor, excess);
        box->setText(cut);
        box->setCursorPosition(cursor);
    });
}

void SettingsWindow::boxChanged(std::size_t index, const QString& text) {
    // A cut while typing sets the box again, and the change that follows still reports the
    // text before the cut: only what the box shows counts, once.
    if (text != boxes_[index]->text() || text == shown_[index])
        return;
    shown_[index] = text;
    changed(static_cast<int>(index) + 1, text);
}

void SettingsWindow::load(const std::optional<InUse>& inUse) {
    const SettingsValues v = readSettingsWindowValues(path_);
    loaded_ = v;
    SettingsValues shown = v;
    if (inUse) {
        shown.speed = fromAscii(std::to_string(inUse->speed));
        shown.frequency = fromAscii(std::to_string(inUse->frequencyHz));
    }
    const std::array<const Text*, 11> inOrder{
        &shown.speed,       &shown.frequency,    &shown.messages[0], &shown.messages[1],
        &shown.messages[2], &shown.messages[3],  &shown.messages[4], &shown.messages[5],
        &shown.callsign,    &shown.operatorName, &shown.qth};
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        QLineEdit* b = boxes_[i];
        const QString text = toQString(*inOrder[i]);
        // Setting the text is a change: the box's handling and its check run, even when the
        // text happens to be what the box held already.
        if (b->text() == text) {
            shown_[i] = text;
            changed(static_cast<int>(i) + 1, text);
        } else {
            b->setText(text);
        }
        b->setCursorPosition(0);
    }
    taster_->setCurrentIndex(static_cast<int>(v.keying.mode));
    razmak_->setCurrentIndex(v.keying.spacing == Spacing::Standard3_7 ? 1 : 0);
    zamena_->setChecked(v.keying.swap);
    tezina_->setValue(v.keying.weight);
    hang_->setValue(v.keying.hangMs);
    lead_->setValue(v.keying.leadMs);
    serial_->setValue(v.serialNumber);
    boxes_[0]->setFocus();
}

void SettingsWindow::changed(int number, const QString& text) {
    switch (number) {
        case 1:
            EditSpeed = toText(text);
            speedUnchecked_ = true;
            break;
        case 2:
            EditFrequency = wholeNumber<std::int16_t>(text);
            frequencyUnchecked_ = true;
            break;
        case 9:
            EditCallsign = toText(text);
            break;
        case 10:
            EditOperator = toText(text);
            break;
        case 11:
            EditQth = toText(text);
            break;
        default:
            EditMessage[static_cast<std::size_t>(number - 3)] = toText(text);
            break;
    }
}

void SettingsWindow::checkSpeed() {
    if (!std::exchange(speedUnchecked_, false))
        return;
    // Not a whole number at all counts as out of range.
    const auto speed = wholeNumber<long long>(toQString(EditSpeed));
    if (!speed || *speed < 10 || *speed > 200)
        tell(kSpeedMessage);
}

void SettingsWindow::checkFrequency() {
    if (!std::exchange(frequencyUnchecked_, false))
        return;
    if (!EditFrequency || *EditFrequency < 500 || *EditFrequency > 2000)
        tell(kFrequencyMessage);
}

// Checked when the operator is done with the value, never between its digits: a box shown
// while typing would take the keys that follow. Going to Odustani needs no range.
void SettingsWindow::leftBox(std::size_t index) {
    if (closing_ || QApplication::focusWidget() == cancel_)
        return;
    if (index == 0)
        checkSpeed();
    else if (index == 1)
        checkFrequency();
}

void SettingsWindow::tell(const QString& text) {
    // Every message box is on standard error too.
    std::string line = "vadazu: " + text.toStdString();
    std::replace(line.begin(), line.end(), '\n', ' ');
    StderrLines::process().post(std::move(line));
    messages_->showAndWait(this, text);
}

SettingsValues SettingsWindow::values() const {
    SettingsValues v;
    v.speed = EditSpeed;
    v.frequency = EditFrequency ? fromAscii(std::to_string(*EditFrequency)) : Text();
    v.messages = EditMessage;
    v.callsign = EditCallsign;
    v.operatorName = EditOperator;
    v.qth = EditQth;
    v.keying.mode = kPaddleModes[static_cast<std::size_t>(std::max(0, taster_->currentIndex()))];
    v.keying.spacing = razmak_->currentIndex() == 1 ? Spacing::Standard3_7 : Spacing::Classic4_11;
    v.keying.swap = zamena_->isChecked();
    v.keying.weight = tezina_->value();
    v.keying.hangMs = hang_->value();
    v.keying.leadMs = lead_->value();
    v.serialNumber = serial_->value();
    return v;
}

void SettingsWindow::saveAndClose() {
    // The file only ever holds numbers that the next load can read.
    if (!wholeNumber<long long>(toQString(EditSpeed))) {
        speedUnchecked_ = false;
        tell(QCoreApplication::translate("SettingsWindow",
                                         "The speed must be a whole number. Nothing was saved."));
        return;
    }
    if (!EditFrequency) {
        frequencyUnchecked_ = false;
        tell(QCoreApplication::translate(
            "SettingsWindow", "The frequency must be a whole number. Nothing was saved."));
        return;
    }
    // A value out of range is told, and saved as it is.
    checkSpeed();
    checkFrequency();
    SettingsValues v = values();
    v.speed = fromAscii(std::to_string(*wholeNumber<long long>(toQString(EditSpeed))));
    std::string note;
    const SaveResult result = SaveEditedSettings(path_, v, loaded_, note);
    if (!result) {
        // Everything typed stays in the window; the operator may fix the cause and save again.
        tell(QString::fromStdString(result.message));
        return;
    }
    if (!note.empty())
        tell(QString::fromStdString(note));
    // Changed behind the window: what the keyer takes is the file as it now stands.
    saved_ = note.empty() ? v : readSettingsWindowValues(path_);
    accept();
}

void SettingsWindow::done(int result) {
    closing_ = true;
    QDialog::done(result);
    closing_ = false;
    auto saved = std::exchange(saved_, std::nullopt);
    if (onClosed)
        onClosed(saved);
}

bool SettingsWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        move(px(kActiveLeft), px(kActiveTop));
    return QDialog::event(e);
}

void SettingsWindow::keyPressEvent(QKeyEvent* e) {
    // No cancel button either: Esc does not close the window.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace vadazu::console

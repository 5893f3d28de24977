/*
 * Shows the station parameters in a fixed-size dialog and writes the edited ones back to the
 * settings file. The constructor builds labels and boxes from two tables; load() then reads the
 * file, keeps that reading in loaded_ and fills the boxes. Each text change passes through
 * changed(), which keeps the Edit members in step and runs the range checks. Saving builds its
 * values from those members, not from the boxes, and hands them over with loaded_, so load() has
 * to run before a save. However the dialog ends, done() reports to onClosed what was saved, if
 * anything.
 */
#include "settings/SettingsWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <charconv>

namespace vadazu {

namespace {

// A twip is 1/1440 inch, so at 96 pixels per inch one pixel is 15 twips.
constexpr int kTwipsPerPixel = 15;
// Rounds to the nearest pixel for the non-negative sizes used here: 615 twips give (615 + 7) / 15
// = 41, and 285 give 292 / 15 = 19.
constexpr int px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// A row's index is also the box's identity: row i becomes boxes_[i], is filled from entry i of the
// list in load(), and reports to changed() as number i + 1. Reordering rows means changing all
// three.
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
};

constexpr std::array<LabelPlace, 11> kLabels{{
    {"Label2_0", "Brzina", 120, 960, 855, 255, false},
    {"Label2_1", "Poz.znak", 1800, 960, 855, 255, false},
    {"Label2_3", "QTH", 3840, 960, 855, 255, false},
    {"Label3", "Frekvencija", 120, 1320, 855, 255, false},
    {"Label2_2", "Operator", 1800, 1320, 855, 255, false},
    {"Label4_0", "F1-tekst", 120, 1800, 855, 255, true},
    {"Label4_1", "F2-tekst", 120, 2160, 855, 255, true},
    {"Label4_2", "F3-tekst", 120, 2520, 855, 255, true},
    {"Label4_3", "F4-tekst", 120, 2880, 855, 255, true},
    {"Label4_4", "F5-tekst", 120, 3240, 855, 255, true},
    {"Label4_5", "F6-tekst", 120, 3600, 855, 255, true},
}};

constexpr int kClientWidth = 5760;
constexpr int kClientHeight = 4620;
constexpr int kActiveLeft = 7600;
constexpr int kActiveTop = 4000;

// Sized in pixels at a fixed 96 per inch, so the text keeps its proportion to the pixel geometry
// whatever the screen's own resolution: 8.25 points become 11 pixels, 18 become 24.
QFont sansSerif(double points, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(static_cast<int>(points * 96.0 / 72.0 + 0.5));
    f.setBold(bold);
    return f;
}

// A character beyond U+FFFF becomes two QString units, so lengths taken from the QString can
// exceed the Text's.
QString toQString(const Text& t) {
    return QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size()));
}
Text toText(const QString& s) {
    return s.toStdU32String();
}

// A whole number as the box holds it: digits with an optional sign, blanks around allowed.
template <typename Int>
std::optional<Int> wholeNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return std::nullopt;
    // from_chars takes a minus but no plus, so a leading plus is stepped over here. The check
    // after it keeps "+-5" from passing as -5. A lone "+" leaves nothing to parse and fails below.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    if (first != s.data() && *first == '-')
        return std::nullopt;
    Int value{};
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), value);
    // The whole text must be used up and fit Int: "12.5" stops at the point and gives none, and
    // "40000" gives none when Int is 16 bits wide.
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

const QString kSpeedMessage = QStringLiteral("Brzina mora biti u granicama 10 - 200");
const QString kFrequencyMessage = QStringLiteral("Frekvencija mora biti u granicama 500 - 2000");

}  // namespace

SettingsWindow::SettingsWindow(std::string iniPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      path_(std::move(iniPath)) {
    setObjectName(QStringLiteral("vadazu1"));
    setWindowTitle(QStringLiteral("Parametri"));
    setModal(true);
    setFixedSize(px(kClientWidth), px(kClientHeight));
    setFont(sansSerif(8.25, false));
    setSizeGripEnabled(false);

    // The default way to tell the operator something: a modal box that holds up the caller until
    // it is dismissed. It can be replaced; with an empty function tell() stays silent.
    inform = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("vadazu"), text, QMessageBox::Ok, this);
        box.exec();
    };

    auto* title = new QLabel(QStringLiteral("PARAMETRI"), this);
    title->setObjectName(QStringLiteral("Label1"));
    title->setGeometry(px(1920), px(240), px(2415), px(375));
    title->setFont(sansSerif(18, true));
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, Qt::red);
    title->setPalette(tp);

    for (const LabelPlace& l : kLabels) {
        auto* label = new QLabel(QString::fromLatin1(l.caption), this);
        label->setObjectName(QString::fromLatin1(l.name));
        label->setGeometry(px(l.left), px(l.top), px(l.width), px(l.height));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        p.setColor(QPalette::Window,
                   l.message ? p.color(QPalette::Mid) : p.color(QPalette::Button));
        label->setPalette(p);
        // A label does not paint its background by default; without this the Window colour set
        // above would not show.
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
        limitTyping(box, b.limit);
        // Counted from 1 to match the object names Text1 to Text11 and the cases in changed().
        const int number = static_cast<int>(i) + 1;
        connect(box, &QLineEdit::textChanged, this,
                [this, number](const QString& text) { changed(number, text); });
        boxes_[i] = box;
    }

    cancel_ = new QPushButton(QStringLiteral("Odustani"), this);
    cancel_->setObjectName(QStringLiteral("Command2"));
    cancel_->setGeometry(px(1080), px(4080), px(975), px(375));
    save_ = new QPushButton(QStringLiteral("Sacuvaj"), this);
    save_->setObjectName(QStringLiteral("Command3"));
    save_->setGeometry(px(2400), px(4080), px(855), px(375));
    for (QPushButton* b : {cancel_, save_}) {
        b->setFont(sansSerif(8.25, true));
        // Neither is the default button: Enter does nothing of its own.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveAndClose(); });

    // Tab goes from the speed, frequency and message boxes to the two buttons, and only then to
    // callsign, operator and location.
    const std::array<QWidget*, 13> order{boxes_[0], boxes_[1], boxes_[2], boxes_[3], boxes_[4],
                                         boxes_[5], boxes_[6], boxes_[7], cancel_,   save_,
                                         boxes_[8], boxes_[9], boxes_[10]};
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Needs the fixed size set above, because rect() supplies the half-width and half-height
        // to subtract.
        move(screen->availableGeometry().center() - rect().center());
    }
}

// Typing stops at the box's limit; text the program puts in is shown whole.
void SettingsWindow::limitTyping(QLineEdit* box, int limit) {
    // textEdited comes only from the operator's edits, not from setText, so the setText below does
    // not call this handler again.
    connect(box, &QLineEdit::textEdited, box, [box, limit](const QString& text) {
        // A value loaded longer than the limit keeps its length as the allowance, so editing it
        // does not cut it down to the limit. Before a load the property is unset and reads as 0,
        // leaving the plain limit.
        const qsizetype allowed = std::max<qsizetype>(limit, box->property("loadedLength").toInt());
        const qsizetype excess = text.size() - allowed;
        if (excess <= 0)
            return;
        const int cursor = box->cursorPosition();
        QString cut = text;
        // Drops what was just entered, not the end of the text: with limit 3, typing 9 after the 1
        // of "123" gives "1923" with the cursor at 2, and removing one character at 1 restores
        // "123".
        cut.remove(std::max(0, cursor - static_cast<int>(excess)), excess);
        box->setText(cut);
        box->setCursorPosition(std::max(0, cursor - static_cast<int>(excess)));
    });
}

void SettingsWindow::load() {
    const SettingsValues v = readSettingsWindowValues(path_);
    // The baseline for saving: SaveEditedSettings writes only values that differ from it, so it
    // must stay as read while the boxes change.
    loaded_ = v;
    const std::array<const Text*, 11> inOrder{&v.speed,        &v.frequency,   &v.messages[0],
                                              &v.messages[1],  &v.messages[2], &v.messages[3],
                                              &v.messages[4],  &v.messages[5], &v.callsign,
                                              &v.operatorName, &v.qth};
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        QLineEdit* b = boxes_[i];
        const QString text = toQString(*inOrder[i]);
        b->setProperty("loadedLength", static_cast<int>(text.size()));
        // Setting the text is a change: the box's handling and its check run, even when the
        // text happens to be what the box held already.
        if (b->text() == text) {
            // setText with an unchanged text emits no textChanged, so the handler is called
            // directly; otherwise the Edit member could stay unset and the check would be skipped.
            changed(static_cast<int>(i) + 1, text);
        } else {
            b->setText(text);
        }
        b->setCursorPosition(0);
    }
    boxes_[0]->setFocus();
}

// Runs on every change, whether typed or loaded, so a check can speak up halfway through a number:
// the "1" on the way to "120" is already below 10.
void SettingsWindow::changed(int number, const QString& text) {
    switch (number) {
        case 1:
            EditSpeed = toText(text);
            checkSpeed();
            break;
        case 2:
            // Empty, non-numeric and 16-bit-overflowing texts all become no value, which
            // checkFrequency() reports as out of range and saveAndClose() refuses.
            EditFrequency = wholeNumber<std::int16_t>(text);
            checkFrequency();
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
            // Boxes 3 to 8 land in messages 0 to 5.
            EditMessage[static_cast<std::size_t>(number - 3)] = toText(text);
            break;
    }
}

void SettingsWindow::checkSpeed() {
    // Not a whole number at all counts as out of range.
    const auto speed = wholeNumber<long long>(toQString(EditSpeed));
    if (!speed || *speed < 10 || *speed > 200)
        tell(kSpeedMessage);
}

// Like checkSpeed(), this only informs. Neither check blocks a save; saveAndClose() insists on a
// whole number, not on the range.
void SettingsWindow::checkFrequency() {
    if (!EditFrequency || *EditFrequency < 500 || *EditFrequency > 2000)
        tell(kFrequencyMessage);
}

void SettingsWindow::tell(const QString& text) {
    if (inform)
        inform(text);
}

SettingsValues SettingsWindow::values() const {
    SettingsValues v;
    v.speed = EditSpeed;
    v.frequency = EditFrequency ? fromAscii(std::to_string(*EditFrequency)) : Text();
    v.messages = EditMessage;
    v.callsign = EditCallsign;
    v.operatorName = EditOperator;
    v.qth = EditQth;
    return v;
}

void SettingsWindow::saveAndClose() {
    // The file only ever holds numbers that the next load can read.
    if (!wholeNumber<long long>(toQString(EditSpeed))) {
        tell(QStringLiteral("The speed must be a whole number. Nothing was saved."));
        return;
    }
    if (!EditFrequency) {
        tell(QStringLiteral("The frequency must be a whole number. Nothing was saved."));
        return;
    }
    SettingsValues v = values();
    // Saves the number in plain form, not as typed: " +25 " is written as "25". The dereference
    // relies on the check at the top of this function.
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
    QDialog::done(result);
    // Takes the result and clears it in one step, so a window opened again and cancelled does not
    // report the previous save.
    auto saved = std::exchange(saved_, std::nullopt);
    if (onClosed)
        onClosed(saved);
}

bool SettingsWindow::event(QEvent* e) {
    // Each activation puts the window at pixel 507, 267, overriding the centred position from the
    // constructor and wherever the operator moved it.
    if (e->type() == QEvent::WindowActivate)
        move(px(kActiveLeft), px(kActiveTop));
    return QDialog::event(e);
}

void SettingsWindow::keyPressEvent(QKeyEvent* e) {
    // No cancel button either: Esc does not close the window.
    if (e->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog on Esc; accepting the event here also
        // keeps it from going on to the parent.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace vadazu

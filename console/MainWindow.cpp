/*
 * Builds a fixed-size window from the kPlaces table and carries traffic both ways between it and
 * the keyer. Operator actions, such as clicks, spin steps, keys and pastes, become functions
 * handed to post_, while the keyer's output arrives through the setters, which look a widget up
 * with control(). Controls are made first and then found again by object name, so the table's
 * names tie the two together. Key events pass through an application-wide event filter before
 * their widget gets them. The Ctrl keys bypass post_ and set the shared paddle's contacts
 * directly.
 */
#include "console/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "console/Colours.h"
#include "console/Layout.h"
#include "console/QtHelpers.h"
#include "engine/StreamCodes.h"
#include "engine/Translate.h"

namespace vadazu::console {

namespace {

// X11 key codes of the two Ctrl keys: the virtual paddle's contacts.
constexpr quint32 kLeftCtrlScanCode = 37;
constexpr quint32 kRightCtrlScanCode = 105;

// Changes just the colours given; kNoColour leaves the palette's own. Each colour goes into two
// roles because a text box paints with Base and Text, a label with Window and WindowText.
void setColours(QWidget* w, std::uint32_t back, std::uint32_t fore) {
    QPalette p = w->palette();
    if (back != kNoColour) {
        p.setColor(QPalette::Base, toQColor(back, p));
        p.setColor(QPalette::Window, toQColor(back, p));
    }
    if (fore != kNoColour) {
        p.setColor(QPalette::Text, toQColor(fore, p));
        p.setColor(QPalette::WindowText, toQColor(fore, p));
    }
    w->setPalette(p);
}

// The port options are 13 px high: their circle is drawn that size instead of being clipped.
class PortOptionStyle : public QProxyStyle {
  public:
    explicit PortOptionStyle(int side) : side_(side) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // The smaller of the two sizes wins, so a style whose circle is already below side_ keeps
        // it. Other metrics pass through unchanged.
        if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight)
            return std::min(side_, QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

  private:
    int side_;
};

}  // namespace

// Gives 0 for a key without a code here, punctuation for instance; previewKey then posts no
// key-down, though the key's characters still go out. The result does not depend on Shift: a and A
// are both 65.
int windowsKeyCode(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return kKeyF1 + (qtKey - Qt::Key_F1);
    // Qt's values for letters and digits are the ASCII codes of the capitals and digits, which are
    // also the Windows key codes, so they need no conversion.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey;
    switch (qtKey) {
        case Qt::Key_Escape:
            return kKeyEsc;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_PageUp:
            return kKeyPageUp;
        case Qt::Key_PageDown:
            return kKeyPageDown;
        default:
            return 0;
    }
}

// `paddle` must not be null: releasePaddle() and previewKey() use it unchecked.
// CustomizeWindowHint drops the default title bar buttons, so the window has those named here and
// no minimise or maximise button.
MainWindow::MainWindow(Post post, std::shared_ptr<VirtualPaddle> paddle)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      post_(std::move(post)),
      paddle_(std::move(paddle)) {
    setObjectName(QStringLiteral("vadazu"));
    setWindowTitle(QStringLiteral("Program tastovanja"));
    setFont(windowFont(8.25));
    setFixedSize(px(kClientWidth), px(kClientHeight));
    setColours(this, kMenuColour, kNoColour);
    setAutoFillBackground(true);
    // Must come before the event filter is installed: from then on eventFilter() reads the members
    // that this call fills.
    buildLayout();
    // Key preview: the window sees every key first and never consumes it.
    qApp->installEventFilter(this);
    // Centres the window in the area left free by panels. The window is 452 by 381 px, so its
    // centre is (225, 190); on a free area of 1920 by 1080 at the origin, with centre (959, 539),
    // it moves to (734, 349). Without a screen it stays where the window system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

MainWindow::~MainWindow() {
    // Taken out before the members are destroyed, since events that arrive while the child widgets
    // go down would otherwise still be filtered here.
    qApp->removeEventFilter(this);
}

namespace {

// A button's face; the window's palette resolves the system colours.
void paintFace(QWidget* button, std::uint32_t colour, const QPalette& window) {
    QPalette p = button->palette();
    p.setColor(QPalette::Button, toQColor(colour, window));
    button->setPalette(p);
    button->setProperty("backColour", QVariant::fromValue(static_cast<quint32>(colour)));
}

// The widget for a row of the table, with what its kind always has.
QWidget* newControl(const Place& p, QWidget* parent) {
    switch (p.kind) {
        case Kind::Label:
            return new QLabel(latin1(p.caption), parent);
        case Kind::Box:
        case Kind::LockedBox: {
            auto* box = new QLineEdit(parent);
            // A read-only box still takes the focus. Keys typed there reach the keyer through the
            // event filter and leave the box's text alone.
            box->setReadOnly(p.kind == Kind::LockedBox);
            return box;
        }
        case Kind::Button: {
            auto* b = new QPushButton(latin1(p.caption), parent);
            // A click never leaves the keyboard focus on a button, so typing never presses one.
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoDefault(false);
            return b;
        }
        case Kind::Arrows:
            return new SpinArrows(p.name == "SpinButton1" ? kSpeedSpinDelayMs : kToneSpinDelayMs,
                                  parent);
        case Kind::Line: {
            auto* line = new QWidget(parent);
            // A plain QWidget paints no background of its own; without this the line's colour
            // would not show.
            line->setAutoFillBackground(true);
            return line;
        }
        case Kind::Frame:
            return new QGroupBox(latin1(p.caption), parent);
        case Kind::Option:
            return new QRadioButton(latin1(p.caption), parent);
    }
    return new QWidget(parent);
}

}  // namespace

// The order matters: findControls() searches for the names makeControl() has set, and the steps
// after it use the found pointers without checking them.
void MainWindow::buildLayout() {
    for (const Place& p : kPlaces)
        makeControl(p);
    findControls();
    finishControls();
    connectControls();
    setFocusOrder();
}

void MainWindow::makeControl(const Place& p) {
    // A frame's row has to stand before the rows of the controls inside it. Otherwise findChild()
    // gives null and the control becomes a window of its own. Positions count from the parent:
    // Option1 at 240, 360 twips lies 16, 24 px inside Frame1.
    QWidget* w = newControl(p, p.frame.empty() ? this : findChild<QWidget*>(latin1(p.frame)));
    w->setObjectName(latin1(p.name));
    w->setGeometry(px(p.left), px(p.top), px(p.width), px(p.height));
    if (p.kind == Kind::Line)  // two pixels thick, on the line's y
        w->setGeometry(w->x(), w->y() + w->height() / 2 - 1, w->width(), 2);
    if (p.font)
        w->setFont(windowFont(*p.font));
    // A button takes its face from `back` through paintFace(), so that the code is also recorded;
    // a `fore` in a button's row has no effect.
    if (p.kind == Kind::Button) {
        if (p.back != kNoColour)
            paintFace(w, p.back, palette());
    } else if (p.back != kNoColour || p.fore != kNoColour) {
        setColours(w, p.back, p.fore);
    }
    if (!p.tip.empty())
        w->setToolTip(latin1(p.tip));
}

void MainWindow::findControls() {
    // The member's type is part of the search: a name that belongs to another kind of widget gives
    // null, just like a name that is missing. The search goes down into the frame too.
    const auto find = [this]<typename W>(const char* name, W*& member) {
        member = findChild<W*>(QString::fromLatin1(name));
    };
    find("Text1_0", text1_0_);
    find("Text1_1", text1_1_);
    find("Text2", text2_);
    find("Text3", text3_);
    find("Text5", text5_);
    find("Text7", text7_);
    find("Text8", text8_);
    find("Text9", text9_);
    find("Label7", label7_);
    find("SpinButton1", spin1_);
    find("SpinButton2", spin2_);
    find("Command1", command1_);
    find("Command2", command2_);
    find("Command4", command4_);
    find("Command10", command10_);
    find("Frame1", frame1_);
    // The position here is the index posted to the keyer: Command3 is 0 (F1) and Command9 is 5
    // (F6). Command4 is absent because it opens the settings.
    constexpr std::array<const char*, 6> kMessageButtons{"Command3", "Command5", "Command6",
                                                         "Command7", "Command8", "Command9"};
    for (std::size_t i = 0; i < kMessageButtons.size(); ++i)
        find(kMessageButtons[i], messageButtons_[i]);
    // Option and label of a port share an index, 0 for LPT1 to 2 for LPT3. showPortSimulated() and
    // keyboardPaddle() depend on this pairing.
    constexpr std::array<std::pair<const char*, const char*>, 3> kPortChoices{
        {{"Option1", "Label3"}, {"Option2", "Label4_2"}, {"Option3", "Label6"}}};
    for (std::size_t i = 0; i < kPortChoices.size(); ++i) {
        find(kPortChoices[i].first, options_[i]);
        find(kPortChoices[i].second, portLabels_[i]);
    }
}

// What the table does not say.
void MainWindow::finishControls() {
    text2_->setMaxLength(100);
    // A right click now emits a signal instead of opening the box's menu; connectControls() turns
    // that signal into a paste.
    text3_->setContextMenuPolicy(Qt::CustomContextMenu);
    text3_->setToolTip(QCoreApplication::translate(
        "MainWindow", "Type to send; Shift+Insert or a right click pastes"));
    label7_->setWordWrap(true);
    label7_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label7_->setToolTip(
        QCoreApplication::translate("MainWindow", "PgUp and PgDn change the speed by 1 WPM"));
    text9_->setToolTip(QCoreApplication::translate(
        "MainWindow", "Serial number for {NR} and {CUTNR}; set it in Opcije"));
    for (QPushButton* b : messageButtons_) {
        // Without tracking, a widget gets mouse moves only while a mouse button is held down.
        b->setMouseTracking(true);
        b->installEventFilter(this);
    }
    options_[0]->setChecked(true);
    // One style serves all three options, as they have the same height. setStyle() does not take
    // ownership, so the window is made the style's parent and deletes it.
    auto* optionStyle = new PortOptionStyle(options_[0]->height());
    optionStyle->setParent(this);
    for (QRadioButton* o : options_)
        o->setStyle(optionStyle);
}

void MainWindow::connectControls() {
    // The handlers below copy this helper, so they stay valid after the function returns. What
    // they post runs later with the Keyer, hence steps and indexes are captured by value.
    const auto post = [this](std::function<void(Keyer&)> action) { post_(std::move(action)); };
    spin1_->onStep = [post](int step) {
        post([step](Keyer& k) { step > 0 ? k.SpinButton1_SpinUp() : k.SpinButton1_SpinDown(); });
    };
    spin2_->onStep = [post](int step) {
        post([step](Keyer& k) { step > 0 ? k.SpinButton2_SpinUp() : k.SpinButton2_SpinDown(); });
    };
    // The one button here that posts nothing: the settings window is opened directly, on the
    // window's own thread. With no handler set, the click does nothing.
    connect(command4_, &QPushButton::clicked, this, [this] {
        if (onOpenSettings)
            onOpenSettings();
    });
    connect(command10_, &QPushButton::clicked, this,
            [post] { post([](Keyer& k) { k.Command10_Click(); }); });
    connect(command1_, &QPushButton::clicked, this,
            [post] { post([](Keyer& k) { k.Command1_Click(); }); });
    connect(command2_, &QPushButton::clicked, this,
            [post] { post([](Keyer& k) { k.Command2_Click(); }); });
    for (std::size_t i = 0; i < messageButtons_.size(); ++i) {
        const int index = static_cast<int>(i);
        connect(messageButtons_[i], &QPushButton::clicked, this,
                [post, index] { post([index](Keyer& k) { k.MessageButton_Click(index); }); });
    }
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const int index = static_cast<int>(i);
        // `clicked` comes from the operator, not from setChecked(). A port the keyer itself shows
        // as selected is therefore not posted back to it as a new choice.
        connect(options_[i], &QRadioButton::clicked, this,
                [post, index] { post([index](Keyer& k) { k.Option_Click(index); }); });
    }
    connect(text3_, &QWidget::customContextMenuRequested, this, [this] { pasteIntoBuffer(); });
}

void MainWindow::setFocusOrder() {
    // Buttons and arrows take no focus, so the chain skips them.
    const std::array<QWidget*, 20> order{text3_,
                                         text1_1_,
                                         command1_,
                                         command2_,
                                         text2_,
                                         spin2_,
                                         spin1_,
                                         messageButtons_[0],
                                         command4_,
                                         messageButtons_[1],
                                         messageButtons_[2],
                                         messageButtons_[3],
                                         messageButtons_[4],
                                         messageButtons_[5],
                                         text5_,
                                         text7_,
                                         text8_,
                                         text1_0_,
                                         options_[0],
                                         command10_};
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The send buffer has the focus from the start, so typing works without a click first.
    text3_->setFocus();
}

// Null for Count or a value outside the enum; the setters below then do nothing.
QWidget* MainWindow::control(Control c) const {
    switch (c) {
        case Control::Text1_0:
            return text1_0_;
        case Control::Text1_1:
            return text1_1_;
        case Control::Text2:
            return text2_;
        case Control::Text3:
            return text3_;
        case Control::Text5:
            return text5_;
        case Control::Text7:
            return text7_;
        case Control::Text8:
            return text8_;
        case Control::Command1:
            return command1_;
        case Control::Command2:
            return command2_;
        case Control::Command3:
            return messageButtons_[0];
        case Control::Command5:
            return messageButtons_[1];
        case Control::Command6:
            return messageButtons_[2];
        case Control::Command7:
            return messageButtons_[3];
        case Control::Command8:
            return messageButtons_[4];
        case Control::Command9:
            return messageButtons_[5];
        case Control::Command10:
            return command10_;
        case Control::Option1:
            return options_[0];
        case Control::Option2:
            return options_[1];
        case Control::Option3:
            return options_[2];
        case Control::Text9:
            return text9_;
        case Control::Label7:
            return label7_;
        case Control::Count:
            break;
    }
    return nullptr;
}

// Works for text boxes and labels; a control of another kind is left as it is. Boxes other than
// Text2 get the cursor at 0, so a text too long for its box shows its beginning.
void MainWindow::setText(Control c, const QString& text) {
    if (auto* box = qobject_cast<QLineEdit*>(control(c))) {
        if (box->text() != text)
            box->setText(text);
        // The sent-text line shows its newest end.
        box->setCursorPosition(c == Control::Text2 ? static_cast<int>(text.size()) : 0);
    } else if (auto* label = qobject_cast<QLabel*>(control(c))) {
        label->setText(text);
    }
}

void MainWindow::setBackColour(Control c, std::uint32_t colour) {
    // The keyer's colour is remembered even while the sound is unavailable, but not painted.
    // setSoundUnavailable() paints it once the reason is empty again.
    if (c == Control::Command10) {
        soundColour_ = colour;
        if (!soundUnavailable_.isEmpty())
            return;
    }
    if (QWidget* w = control(c))
        paintFace(w, colour, palette());
}

void MainWindow::setSoundUnavailable(const QString& reason) {
    soundUnavailable_ = reason;
    // A disabled button emits no click, so Command10_Click is not posted while there is a reason.
    command10_->setEnabled(reason.isEmpty());
    // Never yellow: that says the tone sounds.
    paintFace(command10_, reason.isEmpty() ? soundColour_ : kMenuColour, palette());
    // The table's own tip is looked up so that it can come back after a reason. The result is used
    // without a check, so kPlaces must keep a row named Command10.
    const auto& tip = std::find_if(kPlaces.begin(), kPlaces.end(), [](const Place& p) {
                          return p.name == "Command10";
                      })->tip;
    command10_->setToolTip(reason.isEmpty() ? latin1(tip) : reason);
}

void MainWindow::setToolTip(Control c, const QString& text) {
    if (QWidget* w = control(c))
        w->setToolTip(text);
}

void MainWindow::setChecked(Control c, bool checked) {
    if (auto* o = qobject_cast<QRadioButton*>(control(c))) {
        // An exclusive group keeps one button checked; no port selected unchecks them all.
        o->setAutoExclusive(checked);
        o->setChecked(checked);
        // Switched on again so that the operator's next click on one option unchecks the others.
        o->setAutoExclusive(true);
    }
}

void MainWindow::tell(const QString& message) {
    // Messages that come too early pile up in held_; eventFilter() shows them together in one box,
    // a blank line between them.
    if (!onScreen_) {
        held_ << message;
        return;
    }
    showMessage(message);
}

void MainWindow::showMessage(const QString& message) {
    boxes_->show(this, message);
}

// `port` counts from 0, so 0 is LPT1; anything outside 0 to 2 is ignored. An empty device or "sim"
// means simulation was chosen, and the tip then names no device as unavailable.
void MainWindow::showPortSimulated(int port, const QString& chosenDevice) {
    if (port < 0 || port >= 3)
        return;
    QLabel* l = portLabels_[static_cast<std::size_t>(port)];
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    // Not just decoration: keyboardPaddle() reads this property to decide whether Ctrl is the
    // paddle.
    l->setProperty("simulated", true);
    const QString name = QStringLiteral("LPT%1").arg(port + 1);
    // Both values go into one arg() call, so a "%1" inside a device name is not taken for a
    // placeholder.
    l->setToolTip(
        chosenDevice.isEmpty() || chosenDevice == QLatin1String("sim")
            ? QCoreApplication::translate("MainWindow", "%1 keys the simulated port").arg(name)
            : QCoreApplication::translate("MainWindow",
                                          "%1 keys the simulated port: %2 is not available")
                  .arg(name, chosenDevice));
}

// Undoes showPortSimulated(): upright label, no tip, and Ctrl no longer the paddle on this port
// under OnSimulatedPort.
void MainWindow::showPortDevice(int port) {
    if (port < 0 || port >= 3)
        return;
    QLabel* l = portLabels_[static_cast<std::size_t>(port)];
    QFont f = l->font();
    f.setItalic(false);
    l->setFont(f);
    l->setProperty("simulated", false);
    l->setToolTip(QString());
}

void MainWindow::releasePaddle() {
    paddle_->setDot(false);
    paddle_->setDash(false);
}

void MainWindow::pasteIntoBuffer() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // The limit counts UTF-8 bytes, not characters: "é" counts as 2. A text of exactly
    // kMaxSendBytes is still accepted.
    if (static_cast<std::size_t>(text.toUtf8().size()) > kMaxSendBytes) {
        post_([](Keyer& k) {
            k.view().notify(translate("vadazu",
                                      "The clipboard holds more than 10 MB of text, more than "
                                      "vadazu takes at once: nothing was pasted."));
        });
        return;
    }
    // Prepared here: the keying thread only appends it, so no key edge waits for a long text.
    Text prepared = pastable(text.toStdU32String());
    // The text is moved into the action and out again into the keyer, which is why the lambda is
    // mutable. The action is good for a single run; a second would find the text gone.
    post_([p = std::move(prepared)](Keyer& k) mutable { k.PastePrepared(std::move(p)); });
}

bool MainWindow::keyboardPaddle() const {
    // Always gives true and Never false, whatever port is selected. Under OnSimulatedPort the
    // checked option's label decides, and with no option checked the answer is false.
    if (ctrlPaddle_ != CtrlPaddle::OnSimulatedPort)
        return ctrlPaddle_ == CtrlPaddle::Always;
    for (std::size_t i = 0; i < options_.size(); ++i) {
        if (options_[i]->isChecked())
            return portLabels_[i]->property("simulated").toBool();
    }
    return false;
}

// A true result makes eventFilter() stop the key before its widget sees it, which happens just for
// Ctrl and its chords while Ctrl is the paddle. The keyer is still told of such chords: Ctrl+F1
// posts the code for F1, so a message can be started with the paddle held.
bool MainWindow::previewKey(QKeyEvent* key, bool pressed) {
    // While Ctrl is the paddle it is nothing else: no shortcut of a box, no paste.
    const bool paddleChord = keyboardPaddle() && (key->key() == Qt::Key_Control ||
                                                  key->modifiers().testFlag(Qt::ControlModifier));
    if (key->key() == Qt::Key_Control) {
        // A held key repeats as further presses and releases; passing those on would open and
        // close the contact again and again.
        if (key->isAutoRepeat())
            return paddleChord;
        // Qt reports both Ctrl keys as Key_Control, so the native scan code has to tell them
        // apart: left is the dot, right the dash.
        if (key->nativeScanCode() == kLeftCtrlScanCode)
            paddle_->setDot(pressed);
        if (key->nativeScanCode() == kRightCtrlScanCode)
            paddle_->setDash(pressed);
        return paddleChord;
    }
    // The keyer hears of presses alone. The release of a swallowed chord is swallowed too, so the
    // widget does not get half a key.
    if (!pressed)
        return paddleChord;
    const bool paste = key->matches(QKeySequence::Paste) ||
                       (key->key() == Qt::Key_Insert && key->modifiers() == Qt::ShiftModifier);
    // A paste is not also posted as a key: Ctrl+V would otherwise arrive as key code 86 as well.
    // While Ctrl is the paddle, Ctrl+V is no paste and goes on as an ordinary chord.
    if (paste && !paddleChord) {
        pasteIntoBuffer();
        return false;
    }
    // The key code is posted before the characters. Typing a small a gives Form_KeyDown(65), then
    // Form_KeyPress(97); F1 has a code and normally no character.
    const int code = windowsKeyCode(key->key());
    if (code != 0)
        post_([code](Keyer& k) { k.Form_KeyDown(code); });
    // Characters come with Ctrl and Alt chords too; the keyer drops the control codes.
    for (char32_t c : key->text().toStdU32String()) {
        post_([c](Keyer& k) { k.Form_KeyPress(c); });
    }
    return paddleChord;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A box shown before its window is mapped ends up below it under a window manager: the
    // start-up messages wait until the window is on screen.
    if (type == QEvent::Expose && !onScreen_ && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        onScreen_ = true;
        // Waits for the event loop's next turn, so the box opens after the expose event has been
        // handled. exchange() empties held_ at the same moment, so nothing is shown twice.
        QTimer::singleShot(0, this, [this] {
            if (!held_.isEmpty())
                showMessage(std::exchange(held_, {}).join(QStringLiteral("\n\n")));
        });
        return false;
    }
    if (type == QEvent::MouseMove || type == QEvent::Enter) {
        for (std::size_t i = 0; i < messageButtons_.size(); ++i) {
            if (watched == messageButtons_[i]) {
                const int index = static_cast<int>(i);
                post_([index](Keyer& k) { k.MessageButton_MouseMove(index); });
            }
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // One look per key: at the widget it is delivered to, not again as it propagates.
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application's events. Keys for the settings window or a message
    // box belong to another window and are not previewed, nor is the copy of a key delivered to
    // the QWindow, which is no widget.
    if (!w || w->window() != this)
        return false;
    // A key its widget ignores is offered to the parents in turn, and each delivery passes this
    // filter. Counting it at the focus widget alone, or at the window when nothing has the focus,
    // keeps one press from being posted several times.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? watched != focus : watched != this)
        return false;
    return previewKey(static_cast<QKeyEvent*>(event), type == QEvent::KeyPress);
}

// ActivationChange comes on gaining the keyboard as well as on losing it. Only the loss matters,
// since the Ctrl release then goes to another window.
void MainWindow::changeEvent(QEvent* event) {
    // A Ctrl held while the window loses the keyboard would leave a contact closed.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        releasePaddle();
    QWidget::changeEvent(event);
}

// The contacts are opened before onClose runs, so no held Ctrl is left as a closed contact while
// the program shuts down. onClose may be empty; the window closes either way.
void MainWindow::closeEvent(QCloseEvent* event) {
    releasePaddle();
    if (onClose)
        onClose();
    event->accept();
}

}  // namespace vadazu::console

#include "console/Program.h"

#include <QApplication>
#include <QMetaObject>

#include "console/SettingsWindow.h"
#include "engine/StreamCodes.h"
#include "platform/EmergencyRelease.h"
#include "platform/Guardian.h"
#include "platform/PaddleSources.h"
#include "platform/PortDevices.h"
#include "platform/Streams.h"
#include "platform/ToneOutputs.h"
#include "platform/TrackedPort.h"
#include "settings/SettingsLocation.h"

namespace vadazu::console {

namespace {

// Why no side tone can sound, or empty when one can: the output is silent when the settings
// turn it off or `message` tells what failed.
std::string noSideTone(const ToneOutput& output, const std::string& message) {
    if (!dynamic_cast<const SilentTone*>(&output))
        return {};
    if (!message.empty())
        return message;
    return QCoreApplication::translate("Program",
                                       "No side tone: the settings file turns it off (Ton=off).")
        .toStdString();
}

}  // namespace

Program::Program(ProgramOptions options)
    : options_(std::move(options)),
      clock_(options_.realtime),
      window_([this](std::function<void(Keyer&)> a) { thread_.post(std::move(a)); }, paddle_),
      store_(settingsLocation(options_.settingsPath).path) {
    // The path as its bytes are, whatever the language.
    StderrLines::process().post(
        "vadazu: " + QCoreApplication::translate("Program", "settings file:").toStdString() + " " +
        store_.path());
    devices_ = store_.readDeviceSettings();
    if (options_.controlPort)
        devices_.mreza = *options_.controlPort;

    if (!devices_.zapis.empty()) {
        std::string message;
        EmergencyRelease& emergency = EmergencyRelease::process();
        recorder_ = FileRecorder::open(devices_.zapis, message, realSyscalls(), &emergency);
        if (recorder_) {
            emergency.setRecord(recorder_->descriptor(), clock_.epochNs());
            recorder_->setErrorHandler([this](const std::string& why) { view_.notify(why); });
            bus_.setRecorder(recorder_.get());
        } else {
            view_.notify(message);
        }
    }
    bindDevices(devices_);
    choosePaddle(devices_.rucica);

    std::string toneMessage;
    std::unique_ptr<ToneOutput> output = makeToneOutput(devices_.ton, toneMessage);
    window_.setSoundUnavailable(QString::fromStdString(noSideTone(*output, toneMessage)));
    tone_.setOutput(std::move(output));
    if (!toneMessage.empty())
        view_.notify(toneMessage);

    window_.onClose = [this] { stop(); };
    window_.onOpenSettings = [this] { openSettingsWindow(); };

    // From the store's saving thread; the view takes messages from any thread.
    store_.onSaveFailed = [this](const std::string& message) { view_.notify(message); };
    store_.onNumberTaken = [this](int number) {
        post([number](Keyer& k) { k.SerialNumberTaken(number); });
    };
    if (const std::string why = store_.follow(); !why.empty())
        StderrLines::process().post("vadazu: " + why);
    keyer_.setSettingsStore(&store_);
    // On the keying thread: through the queue, never straight to a stream.
    keyer_.setStateReport(
        [](const std::string& line) { StderrLines::process().post("vadazu: " + line); });
    keyer_.startUp();
    openControlPort();
}

void Program::openControlPort() {
    if (devices_.mreza.empty())
        return;
    control_ = std::make_unique<ControlProtocol>(
        keyer_,
        [this](const std::string& client, const std::string& reply) {
            socket_->reply(client, reply);
        },
        // On the keying thread: the line goes through the queue, never straight to a stream.
        [](const std::string& line) { StderrLines::process().post("vadazu: " + line); });
    control_->setPortDevices(devices_.lpt);
    control_->onSoundSystem = [this](const std::string& output) {
        std::string message;
        std::unique_ptr<ToneOutput> made = makeToneOutput(output, message);
        const QString reason = QString::fromStdString(noSideTone(*made, message));
        tone_.setOutput(std::move(made));
        QMetaObject::invokeMethod(
            &window_, [this, reason] { window_.setSoundUnavailable(reason); },
            Qt::QueuedConnection);
        if (!message.empty())
            view_.notify(message);
    };
    std::string message;
    socket_ = ControlSocket::open(
        devices_.mreza, devices_.mrezaDozvoljeni,
        [this](std::string datagram, std::string client) {
            post([this, d = std::move(datagram), c = std::move(client)](Keyer&) {
                socket_->taken();
                control_->receive(d, c);
            });
        },
        message, [](const std::string& line) { StderrLines::process().post("vadazu: " + line); });
    if (!socket_) {
        control_.reset();
        view_.notify(message);
        return;
    }
    socket_->follow(clock_.keyingCpu());
}

Program::~Program() {
    // The guardian's messages go to the view, which goes with this object.
    Guardian::stopListening();
    stop();
    // Its messages and its count go to the view and the keyer, which go with this object.
    store_.finish();
}

void Program::bindDevices(const DeviceSettings& devices) {
    // The simulated port in place of a device that fails, at start or while keying, is watched
    // like any other.
    bus_.setFallback(trackedSimulatedPort(paddle_, EmergencyRelease::process()));
    for (int port = 0; port < 3; ++port) {
        const std::string& chosen = devices.lpt[static_cast<std::size_t>(port)];
        const std::string failed =
            bus_.bind(port, std::make_unique<TrackedPort>(makePortDevice(chosen, paddle_), port,
                                                          EmergencyRelease::process()));
        if (!failed.empty()) {
            view_.notify(failed + " " +
                         QCoreApplication::translate("Program", "LPT%1 runs simulated.")
                             .arg(port + 1)
                             .toStdString());
        }
        if (bus_.simulated(port))
            view_.showPortSimulated(port, chosen);
    }
    // A device lost while keying: the bus has released it and put the simulated port in its
    // place; this runs on the keying thread.
    bus_.setFailureHandler([this](int port, const std::string& message) {
        view_.notify(
            message + " " +
            QCoreApplication::translate("Program", "LPT%1 runs simulated until the device is back.")
                .arg(port + 1)
                .toStdString());
        view_.showPortSimulated(port, devices_.lpt[static_cast<std::size_t>(port)]);
        keyer_.showStatusLine();
    });
    // Opened again, between transmissions.
    bus_.setReturnHandler([this](int port, const std::string& message) {
        view_.notify(message);
        view_.showPortDevice(port);
    });
}

void Program::choosePaddle(const std::string& rucica) {
    PaddleWiring wiring;
    wiring.keyboard = paddle_;
    wiring.clock = &clock_;
    wiring.keyingDevices = devices_.lpt;
    wiring.wake = [this] { inbox_.wake(); };
    wiring.tell = [this](const std::string& message) { view_.notify(message); };
    PaddleChoice choice = makePaddleSource(rucica, wiring);
    if (!choice.message.empty())
        view_.notify(choice.message);
    paddleSource_ = std::move(choice.source);
    keyer_.setPaddleSource(paddleSource_.get());
    switch (choice.kind) {
        case PaddleKind::Port:
            window_.setCtrlPaddle(MainWindow::CtrlPaddle::OnSimulatedPort);
            break;
        case PaddleKind::Keyboard:
            window_.setCtrlPaddle(MainWindow::CtrlPaddle::Always);
            break;
        case PaddleKind::Serial:
            window_.setCtrlPaddle(MainWindow::CtrlPaddle::Never);
            break;
    }
}

void Program::start() {
    if (started_)
        return;
    started_ = true;
    // What start-up set is on the window before it is first shown.
    view_.flush();
    window_.show();
    thread_.start();
    Guardian::listen([this](const std::string& message) { view_.notify(message); });
    // Whether the keying thread got real-time priority decides its timing on a busy machine.
    post([this](Keyer&) {
        StderrLines::process().post(
            "vadazu: " + QCoreApplication::translate("Program", "keying thread:").toStdString() +
            " " + clock_.preparation());
    });
    if (!options_.sendText.empty()) {
        Text text = pastable(fromBytes(options_.sendText));
        post([t = std::move(text)](Keyer& k) mutable { k.PastePrepared(std::move(t)); });
    }
}

void Program::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    if (thread_.running()) {
        thread_.stop();  // the keying thread writes 0 and closes the devices as it ends
    } else {
        keyer_.shutDown();
    }
    // After the keying thread, which sends the replies through it.
    socket_.reset();
}

void Program::openSettingsWindow() {
    if (settingsWindow_ || settingsWindowAsked_)
        return;
    settingsWindowAsked_ = true;
    // The window shows the speed and tone in use, as the keying thread has them once the
    // arrows' steps posted before this click have run.
    post([this](Keyer& k) {
        const SettingsWindow::InUse inUse{k.state().Speed, k.state().ToneFrequency};
        QMetaObject::invokeMethod(
            &window_, [this, inUse] { showSettingsWindow(inUse); }, Qt::QueuedConnection);
    });
}

void Program::showSettingsWindow(const SettingsWindow::InUse& inUse) {
    settingsWindowAsked_ = false;
    auto* dialog = new SettingsWindow(store_.path(), &window_);
    settingsWindow_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMessageBoxes(window_.messageBoxes());
    dialog->onClosed = [this](const std::optional<SettingsValues>& saved) {
        post([saved](Keyer& k) {
            // The window showed the speed and tone in use: closed unsaved, they stay in use.
            const int speed = k.state().SpinButton1.Value();
            const int frequencyHz = k.state().SpinButton2.Value();
            afterSettingsWindow(k, saved);
            if (!saved) {
                k.setSpeed(speed);
                k.setToneFrequency(frequencyHz);
            }
        });
    };
    dialog->load(inUse);
    // Modal over the main window; the keying thread goes on sending and polling meanwhile.
    dialog->open();
}

}  // namespace vadazu::console

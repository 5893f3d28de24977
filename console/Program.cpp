#include "console/Program.h"

#include <QApplication>

#include "platform/EmergencyRelease.h"
#include "platform/Guardian.h"
#include "platform/PortDevices.h"
#include "platform/Streams.h"
#include "platform/ToneOutputs.h"
#include "platform/TrackedPort.h"
#include "settings/SettingsWindow.h"

namespace vadazu::console {

Program::Program(ProgramOptions options)
    : options_(std::move(options)),
      clock_(options_.realtime),
      window_([this](std::function<void(Keyer&)> a) { thread_.post(std::move(a)); }, paddle_),
      store_(options_.settingsPath.empty() ? iniPathBesideProgram() : options_.settingsPath) {
    devices_ = store_.readDeviceSettings();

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

    std::string toneMessage;
    tone_.setOutput(makeToneOutput(devices_.ton, toneMessage));
    if (!toneMessage.empty())
        view_.notify(toneMessage);

    window_.onClose = [this] { stop(); };
    window_.onOpenSettings = [this] { openSettingsWindow(); };

    keyer_.setSettingsStore(&store_);
    keyer_.startUp();
}

Program::~Program() {
    stop();
}

void Program::bindDevices(const DeviceSettings& devices) {
    for (int port = 0; port < 3; ++port) {
        const std::string& chosen = devices.lpt[static_cast<std::size_t>(port)];
        const std::string failed =
            bus_.bind(port, std::make_unique<TrackedPort>(makePortDevice(chosen, paddle_), port,
                                                          EmergencyRelease::process()));
        if (!failed.empty()) {
            view_.notify(failed + " LPT" + std::to_string(port + 1) + " runs simulated.");
            // The simulated port in its place is watched like any other.
            bus_.bind(port, std::make_unique<TrackedPort>(std::make_unique<SimPort>(paddle_), port,
                                                          EmergencyRelease::process()));
        }
        if (bus_.simulated(port))
            view_.showPortSimulated(port, chosen);
    }
    // A device lost while keying: the bus has released it and put the simulated port in its
    // place; this runs on the keying thread.
    bus_.setFailureHandler([this](int port, const std::string& message) {
        view_.notify(message + " LPT" + std::to_string(port + 1) + " runs simulated from now on.");
        view_.showPortSimulated(port, devices_.lpt[static_cast<std::size_t>(port)]);
    });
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
        StderrLines::process().post("vadazu: keying thread: " + clock_.preparation());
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
}

void Program::openSettingsWindow() {
    auto* dialog = new SettingsWindow(store_.path(), &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->onClosed = [this](const std::optional<SettingsValues>& saved) {
        post([saved](Keyer& k) {
            if (saved) {
                // The saved values reach the keyer, then the file is read back as a whole.
                k.ToneFrequency = std::stoi(toUtf8(saved->frequency));
                k.MessageF = saved->messages;
                k.Callsign = saved->callsign;
                k.OperatorName = saved->operatorName;
                k.Qth = saved->qth;
            }
            k.SettingsWindowClosed();
        });
    };
    dialog->load();
    // Modal over the main window; the keying thread goes on sending and polling meanwhile.
    dialog->open();
}

}  // namespace vadazu::console

#pragma once
// The whole program wired together: devices and tone from the settings file, the keyer, the
// window and the keying thread. Start-up runs before the keying thread starts; stopping the
// thread releases the key and PTT lines.
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "console/MainWindow.h"
#include "console/QtView.h"
#include "console/SettingsWindow.h"
#include "engine/ControlProtocol.h"
#include "engine/KeyingThread.h"
#include "platform/ControlSocket.h"
#include "platform/FileRecorder.h"
#include "platform/LinuxClock.h"
#include "settings/IniSettingsStore.h"

namespace vadazu::console {

struct ProgramOptions {
    std::string settingsPath;  // --settings; empty for the usual place
    std::string sendText;      // put in the send buffer once the window is up
    bool realtime = true;      // ask for real-time priority for the keying thread
    // The logger control port instead of the settings file's; empty for none.
    std::optional<std::string> controlPort;
};

class Program {
  public:
    explicit Program(ProgramOptions options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the window and starts keying.
    void start();
    // Interrupts whatever is keyed and releases the lines; from any thread, at once.
    void requestStop() { inbox_.requestStop(); }
    // Stops and joins the keying thread; the lines are released when it returns.
    void stop();

    MainWindow& window() { return window_; }
    QtView& view() { return view_; }
    IniSettingsStore& settings() { return store_; }
    // Runs `action` on the keying thread.
    void post(std::function<void(Keyer&)> action) { thread_.post(std::move(action)); }

  private:
    void bindDevices(const DeviceSettings& devices);
    void choosePaddle(const std::string& rucica);
    void openSettingsWindow();
    void showSettingsWindow(const SettingsWindow::InUse& inUse);
    void openControlPort();

    ProgramOptions options_;
    LinuxClock clock_;
    Inbox inbox_;
    std::shared_ptr<VirtualPaddle> paddle_ = std::make_shared<VirtualPaddle>();
    PortBus bus_{clock_, paddle_};
    Tone tone_{clock_, nullptr};
    std::unique_ptr<FileRecorder> recorder_;
    MainWindow window_;
    QtView view_{window_};
    // Uredjaji Rucica's input; none: the selected port's status lines.
    std::unique_ptr<PaddleSource> paddleSource_;
    Keyer keyer_{clock_, inbox_, bus_, tone_, view_};
    IniSettingsStore store_;
    DeviceSettings devices_;
    KeyingThread thread_{keyer_, inbox_};
    // Logger control: the protocol lives on the keying thread, the socket on its own.
    std::unique_ptr<ControlProtocol> control_;
    std::unique_ptr<ControlSocket> socket_;
    QPointer<SettingsWindow> settingsWindow_;
    bool settingsWindowAsked_ = false;  // its values are on their way from the keying thread
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace vadazu::console

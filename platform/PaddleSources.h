#pragma once
// The paddle's input by the name Uredjaji Rucica gives it.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/PaddleSource.h"
#include "engine/SimPort.h"
#include "platform/EmergencyRelease.h"
#include "platform/Syscalls.h"

namespace vadazu {

enum class PaddleKind {
    Port,      // the selected port's status lines (the keyboard on a simulated port)
    Keyboard,  // Left Ctrl dot, Right Ctrl dash, whatever port is selected
    Serial,    // CTS dash, DSR dot of a serial port that keys nothing
};

struct PaddleChoice {
    PaddleKind kind = PaddleKind::Port;
    std::unique_ptr<PaddleSource> source;  // none for Port
    // For the operator: a value that is no input (then Port), or a device that cannot be
    // opened (then the paddle reads open). Empty when all is well.
    std::string message;
};

// What the paddle's source needs from the program.
struct PaddleWiring {
    std::shared_ptr<const VirtualPaddle> keyboard;
    Clock* clock = nullptr;
    std::function<void()> wake;                    // from a device's thread: a contact changed
    std::function<void(const std::string&)> tell;  // on the keying thread: a loss, a return
    // The keying ports' devices as the settings file names them: a paddle device cannot be one.
    std::array<std::string, 3> keyingDevices{"sim", "sim", "sim"};
    Syscalls* sys = &realSyscalls();
    EmergencyRelease* emergency = &EmergencyRelease::process();
};

// "port" (also empty), "keyboard" or "serial:/dev/..."; the kind is matched without regard to
// case. A serial paddle is opened here.
PaddleChoice makePaddleSource(const std::string& rucica, const PaddleWiring& wiring);

}  // namespace vadazu

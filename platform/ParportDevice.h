#pragma once
// A real parallel port through Linux ppdev ("parport:/dev/parport0"): the port is claimed for
// as long as the device is open, the data register is written and read back, the status
// register read for the paddle. Needs the user in the group that owns the node (lp), never root.
//
// The status register as the engine reads it. DB-25 pins of the status lines:
//   bit 7  BUSY    pin 11 (inverted by the port: a high pin reads 0)
//   bit 6  ACK     pin 10
//   bit 5  PE      pin 12   dot contact
//   bit 4  SELECT  pin 13   dash contact
//   bit 3  ERROR   pin 15
//   bits 2..0      no pin (reserved; some chips show an interrupt or EPP time-out flag)
// Inputs left open float high, so an idle port reads 0111 1xxx. The pin bits are passed on
// as read and the three bits without a pin are read as 0: idle is 120, a paddle contact that
// grounds pin 13 (SELECT) gives 104 (dash), one that grounds pin 12 (PE) gives 88 (dot), both
// 72. Ground is pins 18 to 25.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/LineDevice.h"

namespace vadazu {

class ParportDevice : public LineDevice {
  public:
    // `emergency`, when given, learns how to release the lines if the program crashes.
    explicit ParportDevice(std::string path, Syscalls& sys = realSyscalls(),
                           EmergencyRelease* emergency = nullptr);
    ~ParportDevice() override;

    std::string name() const override { return "parport:" + path(); }
    DeviceResult writeData(std::uint8_t value) override;
    DeviceResult readData(std::uint8_t& value) override;
    DeviceResult readStatus(std::uint8_t& value) override;

    // False when another driver (a printer driver) shares the port.
    bool exclusive() const { return exclusive_; }

    // The engine's status byte from the raw status register.
    static std::uint8_t statusFromRegister(std::uint8_t raw) { return raw & 0xF8; }

  private:
    // Claims the port (exclusively when no other driver shares it) and writes 0.
    DeviceResult setUp() override;
    // Writes 0 and releases the port.
    void releaseLines() override;
    DeviceResult claim();
    std::optional<std::string> holder();

    bool claimed_ = false;
    bool exclusive_ = false;
};

}  // namespace vadazu

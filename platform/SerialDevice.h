#pragma once
// A serial port's modem lines as a keying port ("serial:/dev/ttyUSB0"): DTR is the key line
// (data bit 0), RTS the PTT line (bit 1); CTS closed reads as the dash contact (status 104),
// DSR closed as the dot contact (88), both as 72, neither as 120. Opening a serial port raises
// DTR and RTS in the kernel, so both are dropped at once, before anything else. Only DTR and
// RTS are ever changed; the other output lines (OUT1, OUT2) stay as they were. The port is set
// to drop both lines when its file closes, also when the program is killed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/LineDevice.h"

namespace vadazu {

class SerialDevice : public LineDevice {
  public:
    explicit SerialDevice(std::string path, Syscalls& sys = realSyscalls(),
                          EmergencyRelease* emergency = nullptr);
    ~SerialDevice() override;

    std::string name() const override { return "serial:" + path(); }
    DeviceResult writeData(std::uint8_t value) override;
    // The key and PTT bits as last set on the lines; the other bits as last written, as a
    // port's latch would hold them. Costs no call: some USB adapters answer a line query only
    // after a round trip on the bus.
    DeviceResult readData(std::uint8_t& value) override;
    DeviceResult readStatus(std::uint8_t& value) override;
    // CTS and DSR are watched by a thread of the device that waits in the kernel for their
    // changes and calls `wake` after each; where the driver cannot wait, they are polled.
    void listen(std::function<void()> wake) override;
    bool contactsPolled() const override { return !watching_.load(); }

    // All modem lines as the driver reports them (TIOCM_* bits), for checks and diagnostics.
    DeviceResult readLines(int& lines);

    // The engine's status byte from the modem-status bits (TIOCM_*).
    static std::uint8_t statusFromLines(int lines);

  private:
    // Drops DTR and RTS, takes the port exclusively, makes the kernel drop them on close.
    DeviceResult setUp() override;
    void opened() override;
    void closing() override;
    // Drops DTR and RTS.
    void releaseLines() override;
    void watch(int fd, int last);
    void stopWatching();

    std::uint8_t latch_ = 0;
    std::function<void()> wake_;
    std::thread watcher_;
    std::atomic<bool> watching_{false};
    std::atomic<bool> stopWatch_{false};
    std::atomic<bool> watchEnded_{false};
};

}  // namespace vadazu

#pragma once
// Uredjaji Rucica=serial:/dev/...: the paddle on a serial port that keys nothing, CTS the dash
// contact and DSR the dot, as on a keying serial port. Its lines are released when it opens and
// closes and never written in between. The contacts are read by the device's own thread and
// handed over as a value, which wakes the keying thread on each change. A device lost is told
// once, reads open, and is tried again every second; its return is told too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/PaddleSource.h"
#include "platform/SerialDevice.h"

namespace vadazu {

class SerialPaddle : public PaddleSource {
  public:
    // `wake` runs on the device's thread after each contact change; `tell` on the keying
    // thread with a loss or a return.
    SerialPaddle(std::string path, Clock& clock, std::function<void()> wake,
                 std::function<void(const std::string&)> tell, Syscalls& sys = realSyscalls(),
                 EmergencyRelease* emergency = nullptr);
    ~SerialPaddle() override;
    SerialPaddle(const SerialPaddle&) = delete;
    SerialPaddle& operator=(const SerialPaddle&) = delete;

    // At start-up: empty when open, else why not; then the paddle reads open.
    std::string open();
    std::uint8_t status() const override;
    bool polled() const override { return false; }
    // A loss the device's thread found: released, closed, told; tried again every kRetryUs.
    void check() override;
    std::int64_t nextCheckUs() const override;
    std::string name() const override { return path_; }

    const std::string& path() const { return path_; }
    bool lost() const { return lost_; }

  private:
    void fail(const std::string& message);

    std::string path_;
    Clock& clock_;
    std::function<void(const std::string&)> tell_;
    std::unique_ptr<SerialDevice> device_;
    bool open_ = false;
    bool lost_ = false;
    std::int64_t retryAtUs_ = Clock::kNever;
};

}  // namespace vadazu

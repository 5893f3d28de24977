#pragma once
// Inp and Out: the three base addresses (888, 632, 956) and their status registers (+1), each
// bound to one device. A device that fails is reported once, released, and replaced by the
// simulated port, so keying goes on and nothing hangs; it is tried again every second, and
// takes its port back between transmissions.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/Port.h"
#include "engine/SimPort.h"

namespace vadazu {

inline constexpr std::array<int, 3> kBaseAddresses{888, 632, 956};

class PortBus {
  public:
    // Called on the keying thread when a port falls back to simulation: port index 0..2, the
    // message for the operator.
    using FailureHandler = std::function<void(int port, const std::string& message)>;
    // Makes the simulated port that takes port 0..2's place when its device cannot be opened
    // or fails, its data register holding `latch`.
    using Fallback = std::function<std::unique_ptr<PortDevice>(int port, std::uint8_t latch)>;
    // How often a lost device is tried again.
    static constexpr std::int64_t kRetryUs = 1'000'000;
    // How soon an open under way is looked at again.
    static constexpr std::int64_t kOpeningLookUs = 10'000;

    PortBus(Clock& clock, std::shared_ptr<const VirtualPaddle> paddle);
    ~PortBus();

    // Opens the device for port 0..2. A device that cannot be opened is reported and the port
    // runs simulated; returns the message then (empty when it opened).
    std::string bind(int port, std::unique_ptr<PortDevice> device);
    void setRecorder(WriteRecorder* recorder) { recorder_ = recorder; }
    void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
    // Called on the keying thread when a lost device is back on its port, with the message.
    void setReturnHandler(FailureHandler handler) { onReturn_ = std::move(handler); }
    // A plain simulated port unless set.
    void setFallback(Fallback fallback) { fallback_ = std::move(fallback); }
    // Runs, from any thread, when a paddle contact of a device that tells of them may have
    // changed.
    void setContactWake(std::function<void()> wake);
    // Whether the status register at this address must be polled to see the paddle.
    bool contactsPolled(std::int32_t address) const;

    std::int16_t Inp(std::int32_t address);
    // `dueUs`: when the write was due (an edge of the schedule), for the record; by default
    // when it begins.
    void Out(std::int32_t address, std::int16_t value, std::int64_t dueUs = -1);
    // A key edge on the data register at `address` is due at `dueUs`: told to its device.
    void edgeDue(std::int32_t address, std::int64_t dueUs);

    // Every port, selected or not: a device found lost is released, closed and replaced (the
    // record shows its key line opened, the simulated port keeps its PTT); a lost device is
    // opened again every kRetryUs and keys its port from the next transmission. No call to a
    // device that works. On the keying thread, at every paddle tick.
    void checkDevices();
    // When checkDevices() has something to try next: Clock::kNever while no device is lost.
    std::int64_t nextCheckUs() const;

    // Closes every device; each device releases its key and PTT lines as it closes.
    void closeAll();
    bool simulated(int port) const;
    std::string deviceName(int port) const;

  private:
    struct Slot {
        int port = -1;
        bool status = false;
    };
    static Slot decode(std::int32_t address);
    void fail(int port, const std::string& message);
    std::unique_ptr<PortDevice> simulatedPort(int port, std::uint8_t latch = 0) const;
    void tryAgain(int port);

    Clock& clock_;
    std::shared_ptr<const VirtualPaddle> paddle_;
    std::array<std::unique_ptr<PortDevice>, 3> devices_;
    std::array<std::unique_ptr<PortDevice>, 3> lost_;  // closed, until it opens again
    std::array<std::int64_t, 3> retryAtUs_{};
    std::array<std::uint8_t, 3> lastOut_{};
    WriteRecorder* recorder_ = nullptr;
    FailureHandler onFailure_;
    FailureHandler onReturn_;
    Fallback fallback_;
    std::function<void()> wake_;
};

}  // namespace vadazu

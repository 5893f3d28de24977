#pragma once
// A port device as the program binds it: every data write is noted (port, value) in the
// process's emergency registry before it reaches the device, writes stop once the lines are
// frozen by a fatal path, and every call shows that the keying thread still moves. So a signal
// handler and the guardian process know what each port's lines were left at.
#include <memory>

#include "engine/Port.h"
#include "engine/PortBus.h"
#include "engine/SimPort.h"
#include "platform/EmergencyRelease.h"

namespace vadazu {

class TrackedPort : public PortDevice {
  public:
    TrackedPort(std::unique_ptr<PortDevice> device, int port, EmergencyRelease& registry)
        : device_(std::move(device)), port_(port), registry_(registry) {}

    std::string name() const override { return device_->name(); }
    bool simulated() const override { return device_->simulated(); }
    bool contactsPolled() const override { return device_->contactsPolled(); }
    void listen(std::function<void()> wake) override { device_->listen(std::move(wake)); }
    DeviceResult open() override { return device_->open(); }
    bool openAgain() override { return device_->openAgain(); }
    bool openingAgain() const override { return device_->openingAgain(); }
    DeviceResult check() override { return device_->check(); }
    void edgeDue(std::int64_t inUs) override { device_->edgeDue(inUs); }
    void close() override;
    DeviceResult writeData(std::uint8_t value) override;
    DeviceResult readData(std::uint8_t& value) override;
    DeviceResult readStatus(std::uint8_t& value) override;

  private:
    std::unique_ptr<PortDevice> device_;
    int port_;
    EmergencyRelease& registry_;
};

// The simulated port tracked the same way, for the bus to put in place of a device that cannot
// be opened or is lost while keying: the fatal path and the guardian go on seeing what the
// port was left at, and append its release to the keying record.
PortBus::Fallback trackedSimulatedPort(std::shared_ptr<const VirtualPaddle> paddle,
                                       EmergencyRelease& registry);

}  // namespace vadazu

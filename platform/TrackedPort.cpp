/*
 * Passes port calls on to the wrapped device while keeping the registry informed. The three
 * register calls beat first, even when the write is then refused, and the noted value follows
 * writes, closing and the start of a simulated port.
 */
#include "platform/TrackedPort.h"

namespace vadazu {

void TrackedPort::close() {
    device_->close();
    // A closed device released its lines.
    registry_.noteValue(port_, 0);
}

DeviceResult TrackedPort::writeData(std::uint8_t value) {
    registry_.beat();
    // Frozen: the program is dying and its lines are released; nothing may close them again.
    if (!registry_.beginWrite())
        return DeviceResult::success();
    // Noted first, so a crash during the device write finds the value already recorded. From here
    // each path must reach endWrite(), which pairs with the successful beginWrite().
    registry_.noteValue(port_, value);
    DeviceResult r = device_->writeData(value);
    registry_.endWrite();
    return r;
}

DeviceResult TrackedPort::readData(std::uint8_t& value) {
    registry_.beat();
    return device_->readData(value);
}

DeviceResult TrackedPort::readStatus(std::uint8_t& value) {
    registry_.beat();
    return device_->readStatus(value);
}

PortBus::Fallback trackedSimulatedPort(std::shared_ptr<const VirtualPaddle> paddle,
                                       EmergencyRelease& registry) {
    // The registry is held by reference and must outlive the returned function and the ports it
    // makes; the paddle is shared with each of them.
    return [paddle = std::move(paddle), &registry](
               int port, std::uint8_t latch) -> std::unique_ptr<PortDevice> {
        registry.noteValue(port, latch);
        return std::make_unique<TrackedPort>(std::make_unique<SimPort>(paddle, latch), port,
                                             registry);
    };
}

}  // namespace vadazu

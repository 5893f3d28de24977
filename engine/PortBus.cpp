/*
 * Routes reads and writes of port addresses to the devices behind them and keeps keying going when
 * one fails. Inp and Out decode the address; if the device reports failure, fail parks it in
 * lost_, puts a simulated port in its slot, and the access is repeated there. checkDevices finds
 * failures between accesses and brings parked devices back through tryAgain. lastOut_, the last
 * byte written per port, sets the state the simulated port starts from and decides when a device
 * may return.
 */
#include "engine/PortBus.h"

#include <algorithm>

#include "engine/Translate.h"

namespace vadazu {

PortBus::PortBus(Clock& clock, std::shared_ptr<const VirtualPaddle> paddle)
    : clock_(clock), paddle_(std::move(paddle)) {
    // Fills every slot, so the other methods can use a port's device without a null check.
    for (auto& d : devices_)
        d = std::make_unique<SimPort>(paddle_);
}

PortBus::~PortBus() {
    // The paddle is shared and may outlive the bus, so it must not keep the wake.
    if (wake_ && paddle_)
        paddle_->listen(nullptr);
    for (auto& d : devices_) {
        if (d)
            d->close();
    }
}

// Returns an empty string on success; otherwise the device's message, with the port left
// simulated. A port out of range throws.
std::string PortBus::bind(int port, std::unique_ptr<PortDevice> device) {
    auto& slot = devices_.at(static_cast<std::size_t>(port));
    if (slot)
        slot->close();
    // A lost device still waiting for this port would otherwise replace the new one at a later
    // retry.
    lost_.at(static_cast<std::size_t>(port)).reset();
    lastOut_.at(static_cast<std::size_t>(port)) = 0;
    const DeviceResult opened = device->open();
    if (opened.ok) {
        if (wake_)
            device->listen(wake_);
        slot = std::move(device);
        return {};
    }
    slot = simulatedPort(port);
    return opened.message;
}

std::unique_ptr<PortDevice> PortBus::simulatedPort(int port, std::uint8_t latch) const {
    if (fallback_)
        return fallback_(port, latch);
    return std::make_unique<SimPort>(paddle_, latch);
}

// A base address gives the data register and the next address the status register; any other
// leaves the port negative, which callers test.
PortBus::Slot PortBus::decode(std::int32_t address) {
    for (std::size_t i = 0; i < kBaseAddresses.size(); ++i) {
        if (address == kBaseAddresses[i])
            return {static_cast<int>(i), false};
        if (address == kBaseAddresses[i] + 1)
            return {static_cast<int>(i), true};
    }
    return {};
}

void PortBus::fail(int port, const std::string& message) {
    const auto i = static_cast<std::size_t>(port);
    auto& slot = devices_.at(i);
    // On the wire the key line is open now; the transmission goes on simulated from there,
    // with PTT as it was, so the record reads true. Recorded before the close, which may wait
    // for a hung adapter's threads.
    const std::uint8_t left = lastOut_[i] & ~1;
    // Only a closed key needs the extra record: a last byte of 3 is recorded as 2, key open and
    // PTT still on.
    if (recorder_ && (lastOut_[i] & 1) != 0)
        recorder_->recordWrite(clock_.nowUs(), kBaseAddresses[i], left);
    lastOut_[i] = left;
    slot->close();
    // Kept rather than destroyed, so that tryAgain can open the same device again.
    lost_[i] = std::move(slot);
    retryAtUs_[i] = clock_.nowUs() + kRetryUs;
    slot = simulatedPort(port, left);
    if (onFailure_)
        onFailure_(port, message);
}

void PortBus::checkDevices() {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const int port = static_cast<int>(i);
        if (lost_[i]) {
            if (clock_.nowUs() >= retryAtUs_[i])
                tryAgain(port);
            continue;
        }
        if (DeviceResult r = devices_[i]->check(); !r.ok)
            fail(port, r.message);
    }
}

// Text that comes while the device is lost goes out on the simulated port; the device takes
// the port back only between transmissions, never in the middle of one.
void PortBus::tryAgain(int port) {
    const auto i = static_cast<std::size_t>(port);
    // Set before the early returns, so a port in use or a failed open waits a full interval.
    retryAtUs_[i] = clock_.nowUs() + kRetryUs;
    if ((lastOut_[i] & 3) != 0)
        return;
    auto& device = lost_[i];
    if (!device->openAgain()) {
        if (device->openingAgain())
            retryAtUs_[i] = clock_.nowUs() + kOpeningLookUs;
        return;
    }
    if (wake_)
        device->listen(wake_);
    devices_[i]->close();
    devices_[i] = std::move(device);
    if (onReturn_) {
        const std::string name = devices_[i]->name();
        // On port 0, "parport:/dev/parport0" is told as "LPT1: /dev/parport0 is back".
        const std::size_t colon = name.find(':');
        onReturn_(port, fill(translate("vadazu", "LPT%1: %2 is back"),
                             {std::to_string(port + 1),
                              colon == std::string::npos ? name : name.substr(colon + 1)}));
    }
}

std::int64_t PortBus::nextCheckUs() const {
    std::int64_t next = Clock::kNever;
    for (std::size_t i = 0; i < lost_.size(); ++i) {
        if (lost_[i])
            next = std::min(next, retryAtUs_[i]);
    }
    return next;
}

std::int16_t PortBus::Inp(std::int32_t address) {
    const Slot s = decode(address);
    if (s.port < 0)
        return 0xFF;  // nothing answers there, as on an empty bus
    auto& dev = *devices_[static_cast<std::size_t>(s.port)];
    std::uint8_t value = 0;
    const DeviceResult r = s.status ? dev.readStatus(value) : dev.readData(value);
    if (!r.ok) {
        fail(s.port, r.message);
        // Looked up anew, because fail has moved the device behind dev to lost_.
        auto& sim = *devices_[static_cast<std::size_t>(s.port)];
        if (s.status) {
            sim.readStatus(value);
        } else {
            sim.readData(value);
        }
    }
    return value;
}

void PortBus::Out(std::int32_t address, std::int16_t value, std::int64_t dueUs) {
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    const Slot s = decode(address);
    // A negative due time means none was given; taking the time before the write makes the
    // recorded lateness cover the write itself.
    if (recorder_ && dueUs < 0)
        dueUs = clock_.nowUs();
    if (s.port >= 0 && !s.status) {
        auto& dev = *devices_[static_cast<std::size_t>(s.port)];
        const DeviceResult r = dev.writeData(byte);
        if (!r.ok) {
            fail(s.port, r.message);
            devices_[static_cast<std::size_t>(s.port)]->writeData(byte);
        }
        // Set after fail, which leaves its own value here with the key bit cleared.
        lastOut_[static_cast<std::size_t>(s.port)] = byte;
    }
    if (recorder_ && s.port >= 0 && !s.status)
        recorder_->recordTimedWrite(dueUs, clock_.nowUs(), address, byte);
}

void PortBus::edgeDue(std::int32_t address, std::int64_t dueUs) {
    const Slot s = decode(address);
    if (s.port >= 0 && !s.status)
        devices_[static_cast<std::size_t>(s.port)]->edgeDue(dueUs - clock_.nowUs());
}

void PortBus::setContactWake(std::function<void()> wake) {
    // Kept for devices that are bound or come back later.
    wake_ = std::move(wake);
    if (paddle_)
        paddle_->listen(wake_);
    for (auto& d : devices_)
        d->listen(wake_);
}

bool PortBus::contactsPolled(std::int32_t address) const {
    const Slot s = decode(address);
    // An unknown address needs no polling: Inp gives a constant there.
    return s.port >= 0 && devices_[static_cast<std::size_t>(s.port)]->contactsPolled();
}

void PortBus::closeAll() {
    for (auto& d : devices_)
        d->close();
}

bool PortBus::simulated(int port) const {
    return devices_.at(static_cast<std::size_t>(port))->simulated();
}

std::string PortBus::deviceName(int port) const {
    return devices_.at(static_cast<std::size_t>(port))->name();
}

}  // namespace vadazu

#include "engine/PortBus.h"

namespace vadazu {

PortBus::PortBus(Clock& clock, std::shared_ptr<const VirtualPaddle> paddle)
    : clock_(clock), paddle_(std::move(paddle)) {
    for (auto& d : devices_)
        d = std::make_unique<SimPort>(paddle_);
}

PortBus::~PortBus() {
    if (wake_ && paddle_)
        paddle_->listen(nullptr);
    for (auto& d : devices_) {
        if (d)
            d->close();
    }
}

std::string PortBus::bind(int port, std::unique_ptr<PortDevice> device) {
    auto& slot = devices_.at(static_cast<std::size_t>(port));
    if (slot)
        slot->close();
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

std::unique_ptr<PortDevice> PortBus::simulatedPort(int port) const {
    if (fallback_)
        return fallback_(port);
    return std::make_unique<SimPort>(paddle_);
}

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
    auto& slot = devices_.at(static_cast<std::size_t>(port));
    slot->close();
    slot = simulatedPort(port);
    if (onFailure_)
        onFailure_(port, message);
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
    if (recorder_ && dueUs < 0)
        dueUs = clock_.nowUs();
    if (s.port >= 0 && !s.status) {
        auto& dev = *devices_[static_cast<std::size_t>(s.port)];
        const DeviceResult r = dev.writeData(byte);
        if (!r.ok) {
            fail(s.port, r.message);
            devices_[static_cast<std::size_t>(s.port)]->writeData(byte);
        }
    }
    if (recorder_ && s.port >= 0 && !s.status)
        recorder_->recordTimedWrite(dueUs, clock_.nowUs(), address, byte);
}

void PortBus::setContactWake(std::function<void()> wake) {
    wake_ = std::move(wake);
    if (paddle_)
        paddle_->listen(wake_);
    for (auto& d : devices_)
        d->listen(wake_);
}

bool PortBus::contactsPolled(std::int32_t address) const {
    const Slot s = decode(address);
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

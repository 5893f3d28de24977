#pragma once
// The simulated port: a data latch that reads back what was written, and a status register
// driven by the virtual paddle (Left Ctrl dot, Right Ctrl dash, from any thread).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/PaddleSource.h"
#include "engine/Port.h"

namespace vadazu {

class VirtualPaddle {
  public:
    void setDot(bool closed) { set(dot_, closed); }
    void setDash(bool closed) { set(dash_, closed); }
    std::uint8_t status() const;
    // `wake` runs on the setter's thread after each change of a contact: whoever reads the
    // paddle need not poll it. A listener, not the paddle's state, hence const.
    void listen(std::function<void()> wake) const;

  private:
    void set(std::atomic<bool>& contact, bool closed);

    std::atomic<bool> dot_{false};
    std::atomic<bool> dash_{false};
    mutable std::mutex wakeMutex_;
    mutable std::function<void()> wake_;
};

// Uredjaji Rucica=keyboard: the virtual paddle on any port. A change wakes the keying thread
// through the wake the port bus gave the paddle.
class KeyboardPaddle : public PaddleSource {
  public:
    explicit KeyboardPaddle(std::shared_ptr<const VirtualPaddle> paddle)
        : paddle_(std::move(paddle)) {}
    std::uint8_t status() const override { return paddle_->status(); }
    bool polled() const override { return false; }
    std::string name() const override { return "keyboard"; }

  private:
    std::shared_ptr<const VirtualPaddle> paddle_;
};

class SimPort : public PortDevice {
  public:
    explicit SimPort(std::shared_ptr<const VirtualPaddle> paddle, std::uint8_t latch = 0)
        : paddle_(std::move(paddle)), latch_(latch) {}
    std::string name() const override { return "sim"; }
    bool simulated() const override { return true; }
    bool contactsPolled() const override { return false; }
    DeviceResult open() override { return DeviceResult::success(); }
    void close() override {}
    DeviceResult writeData(std::uint8_t value) override {
        latch_ = value;
        return DeviceResult::success();
    }
    DeviceResult readData(std::uint8_t& value) override {
        value = latch_;
        return DeviceResult::success();
    }
    DeviceResult readStatus(std::uint8_t& value) override {
        value = paddle_ ? paddle_->status() : kStatusIdle;
        return DeviceResult::success();
    }

  private:
    std::shared_ptr<const VirtualPaddle> paddle_;
    std::uint8_t latch_;
};

}  // namespace vadazu

/*
 * Turns a serial device into a paddle whose loss and return are handled by check(). While open_ is
 * set, check() looks for a loss; once lost_ is set, it tries to reopen when retryAtUs_ is reached.
 * nextCheckUs() reports that time to the caller.
 */
#include "platform/SerialPaddle.h"

#include "engine/PortBus.h"
#include "engine/Translate.h"

namespace vadazu {

SerialPaddle::SerialPaddle(std::string path, Clock& clock, std::function<void()> wake,
                           std::function<void(const std::string&)> tell, Syscalls& sys,
                           EmergencyRelease* emergency)
    : path_(std::move(path)),
      clock_(clock),
      tell_(std::move(tell)),
      device_(std::make_unique<SerialDevice>(path_, sys, emergency)) {
    device_->listen(std::move(wake));
}

SerialPaddle::~SerialPaddle() {
    device_->close();
}

// A failure here leaves lost_ false, so check() does not retry a port that never opened.
std::string SerialPaddle::open() {
    const DeviceResult r = device_->open();
    open_ = r.ok;
    return r.message;
}

std::uint8_t SerialPaddle::status() const {
    std::uint8_t value = kStatusIdle;
    if (!open_ || !device_->readStatus(value).ok)
        return kStatusIdle;
    return value;
}

void SerialPaddle::fail(const std::string& message) {
    // With open_ cleared below, the next check() goes to the retry path, so one loss is told once.
    device_->close();
    open_ = false;
    lost_ = true;
    retryAtUs_ = clock_.nowUs() + PortBus::kRetryUs;
    if (tell_)
        tell_(message + " " +
              translate("vadazu", "The paddle (Uredjaji Rucica) reads open until then."));
}

void SerialPaddle::check() {
    if (open_) {
        if (DeviceResult r = device_->check(); !r.ok)
            fail(r.message);
        return;
    }
    if (!lost_ || clock_.nowUs() < retryAtUs_)
        return;
    retryAtUs_ = clock_.nowUs() + PortBus::kRetryUs;
    if (!device_->openAgain()) {
        // The open may still be running on its own thread, so its result is looked for after
        // kOpeningLookUs instead of kRetryUs.
        if (device_->openingAgain())
            retryAtUs_ = clock_.nowUs() + PortBus::kOpeningLookUs;
        return;
    }
    open_ = true;
    lost_ = false;
    retryAtUs_ = Clock::kNever;
    if (tell_)
        tell_(fill(translate("vadazu", "Paddle: %1 is back"), {path_}));
}

std::int64_t SerialPaddle::nextCheckUs() const {
    return lost_ ? retryAtUs_ : Clock::kNever;
}

}  // namespace vadazu

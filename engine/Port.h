#pragma once
// A port device stands behind one base address: a data register that keys (bit 0) and switches
// the transmitter (bit 1), and a status register that carries the paddle. Every device releases
// both lines when it opens and when it closes. A device never blocks and never exits: it
// reports, and the engine decides.
#include <cstdint>
#include <functional>
#include <string>

namespace vadazu {

struct DeviceResult {
    bool ok = true;
    std::string message;  // what failed, why, and what the operator can do
    static DeviceResult success() { return {}; }
    static DeviceResult failure(std::string why) { return {false, std::move(why)}; }
};

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    // As the operator wrote it in the settings file: "sim", "parport:/dev/parport0", ...
    virtual std::string name() const = 0;
    virtual bool simulated() const { return false; }
    // Whether the status register must be read every tick to see a contact change. A device
    // that tells of its changes calls the wake given (from any thread) after each one.
    virtual bool contactsPolled() const { return true; }
    virtual void listen(std::function<void()> wake) { (void)wake; }
    virtual DeviceResult open() = 0;
    // A device lost while keying, tried again: whether it is open now. One that can hang in
    // its open (a USB adapter that answers no request) opens where that holds up no caller,
    // and says so at a later call.
    virtual bool openAgain() { return open().ok; }
    // An openAgain() still under way: it is asked again soon.
    virtual bool openingAgain() const { return false; }
    // Releases the lines and closes; safe to call more than once.
    virtual void close() = 0;
    virtual DeviceResult writeData(std::uint8_t value) = 0;
    virtual DeviceResult readData(std::uint8_t& value) = 0;
    virtual DeviceResult readStatus(std::uint8_t& value) = 0;
    // Whether the device still works, without a call to it: one whose own thread found it
    // gone says so here, also while nothing is written to it.
    virtual DeviceResult check() { return DeviceResult::success(); }
    // A key edge is due in `inUs` microseconds: a device that writes on a thread of its own
    // has that thread awake for it. Changes nothing written.
    virtual void edgeDue(std::int64_t inUs) { (void)inUs; }
};

// Every write to a data register, with its time: the keying record.
class WriteRecorder {
  public:
    virtual ~WriteRecorder() = default;
    virtual void recordWrite(std::int64_t timeUs, int address, int value) = 0;
    // The same with when the write was due: an edge's time on the schedule, or when the write
    // began. The difference is how late the edge went out, the write's own cost included.
    virtual void recordTimedWrite(std::int64_t dueUs, std::int64_t timeUs, int address, int value) {
        (void)dueUs;
        recordWrite(timeUs, address, value);
    }
};

// Status byte values of the paddle contacts.
inline constexpr std::uint8_t kStatusIdle = 120;
inline constexpr std::uint8_t kStatusDash = 104;
inline constexpr std::uint8_t kStatusDot = 88;
inline constexpr std::uint8_t kStatusBoth = 72;

// The status byte of a paddle whose contacts are closed as given.
constexpr std::uint8_t paddleStatus(bool dot, bool dash) {
    if (dot && dash)
        return kStatusBoth;
    if (dash)
        return kStatusDash;
    if (dot)
        return kStatusDot;
    return kStatusIdle;
}

}  // namespace vadazu

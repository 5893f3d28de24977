#pragma once
// A serial port's modem lines as a keying port ("serial:/dev/ttyUSB0"): DTR is the key line
// (data bit 0), RTS the PTT line (bit 1); CTS closed reads as the dash contact (status 104),
// DSR closed as the dot contact (88), both as 72, neither as 120. Opening a serial port raises
// DTR and RTS in the kernel, so both are dropped at once, before anything else. Only DTR and
// RTS are ever changed; the other output lines (OUT1, OUT2) stay as they were. The port is set
// to drop both lines when its file closes, also when the program is killed.
//
// On a USB adapter every line call is a round trip on the bus that a vanished or hung adapter
// answers only after the driver's time-out (5 s), so none is made on the caller's thread while
// keying: the contacts are read by a thread of the device (every millisecond while one is
// closed or has just changed, by the driver's change counts where it keeps them, or where the
// driver cannot wait; at rest after each modem-status wake) and handed over as a value; each
// line write is made by another thread of the device, which the caller waits for at most
// kWriteLimitMs. Told when a key edge is due, the writer is awake for it.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/LineDevice.h"

namespace vadazu {

class SerialDevice : public LineDevice {
  public:
    // A line write that has not returned within this makes the device lost.
    static constexpr int kWriteLimitMs = 50;
    // Where the driver cannot wait for a contact change, they are read this often; so they
    // are while a contact is closed and for kContactSettleMs after a change.
    static constexpr int kPollIntervalUs = 1000;
    static constexpr int kContactSettleMs = 50;
    // An edge told further ahead than this (or already past) is not waited for awake.
    static constexpr std::int64_t kEdgeHintLimitUs = 1'000'000;

    explicit SerialDevice(std::string path, Syscalls& sys = realSyscalls(),
                          EmergencyRelease* emergency = nullptr);
    ~SerialDevice() override;

    std::string name() const override { return "serial:" + path(); }
    // One TIOCMSET with both lines (and the others as they were): one request per edge.
    DeviceResult writeData(std::uint8_t value) override;
    // The writer sleeps until just before the edge and waits for its write awake, so that its
    // wake-up does not make the edge late. Nothing waits for it.
    void edgeDue(std::int64_t inUs) override;
    // Whether the writer is waiting awake for an edge now.
    bool writerAwake() const;
    // The key and PTT bits as last set on the lines; the other bits as last written, as a
    // port's latch would hold them. Costs no call.
    DeviceResult readData(std::uint8_t& value) override;
    // The contacts as the device's thread last read them. Costs no call.
    DeviceResult readStatus(std::uint8_t& value) override;
    DeviceResult check() override;
    // The open on a thread of its own: a hung adapter's open waits for the driver's time-outs.
    bool openAgain() override;
    bool openingAgain() const override { return opener_.joinable(); }
    // `wake` runs on the device's thread after each change of the contacts, and when the
    // device is found lost.
    void listen(std::function<void()> wake) override;
    bool contactsPolled() const override { return !listening_; }

    // Whether the driver waits for contact changes (false: they are polled every ms).
    bool contactsWaited() const;

    // The engine's status byte from the modem-status bits (TIOCM_*).
    static std::uint8_t statusFromLines(int lines);

    struct Lines;  // shared with the device's threads, which may outlive it

  private:
    // Drops DTR and RTS, takes the port exclusively, makes the kernel drop them on close, asks
    // for low latency and takes the lines from any flow control.
    DeviceResult setUp() override;
    void opened() override;
    void closing() override;
    // Drops DTR and RTS, through the device's thread.
    void releaseLines() override;

    std::uint8_t latch_ = 0;
    int otherLines_ = 0;  // the output lines that are not ours, as they were at the open
    int openContacts_ = 0;
    std::function<void()> wake_;
    bool listening_ = false;
    bool writerScheduled_ = false;
    std::optional<pthread_t> writerCheckedBy_;  // the last caller whose priority was read
    std::shared_ptr<Lines> lines_;
    // The serial flags before ours, restored on close; -1 when the driver has none.
    int oldSerialFlags_ = -1;
    std::thread opener_;
    std::atomic<bool> openerDone_{false};
    bool openerOk_ = false;  // written by the opener before openerDone_
};

}  // namespace vadazu

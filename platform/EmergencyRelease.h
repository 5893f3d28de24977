#pragma once
// The last way to open the key and PTT lines when the program dies from a signal, a crash,
// std::terminate or an exit() inside a library, where no object can be trusted any more.
// Devices register the raw call that releases their lines; the fatal path replays those calls
// with nothing but system calls, so it is safe inside a signal handler. It is process-wide
// because a signal handler can reach nothing else.
//
// The process's registry lives in memory shared with the guardian process (forked later), so
// the guardian sees which devices are open, what was last written to each port and whether the
// keying thread still moves, without the keying thread making a system call.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/DeviceKinds.h"

namespace vadazu {

// The monotonic clock in nanoseconds; async-signal-safe.
std::int64_t monotonicNs() noexcept;

class EmergencyRelease {
  public:
    // What a slot holds: nothing, or a device whose kind's release call a fatal end replays.
    enum class Kind : int {
        None = 0,
        ParportData = 1 + static_cast<int>(DeviceKind::Parport),
        SerialLines = 1 + static_cast<int>(DeviceKind::Serial),
    };
    static constexpr Kind kindOf(DeviceKind kind) noexcept {
        return static_cast<Kind>(1 + static_cast<int>(kind));
    }
    static constexpr int kSlots = 8;
    static constexpr int kPorts = 3;
    // Where a guardian learns of the keying record's descriptor.
    static constexpr int kRecordSlot = kSlots;

    // The registry of the whole process, used by the real devices.
    static EmergencyRelease& process();

    // Returns a slot number, or -1 when every slot is taken (the device still works).
    int add(int fd, Kind kind) noexcept;
    void remove(int slot) noexcept;
    // Writes 0 to every registered parallel port and drops DTR and RTS on every registered
    // serial port. Async-signal-safe; may run more than once.
    void releaseAll() noexcept;
    int registered() const noexcept;
    Kind kind(int slot) const noexcept;
    // The release of one device of `kind` open on `fd`: 0, or -errno when the call failed.
    // Async-signal-safe.
    static int releaseDevice(int fd, Kind kind) noexcept;

    // A port or record write runs between beginWrite() and endWrite(); when beginWrite() says
    // false the lines are frozen and nothing may be written.
    bool beginWrite() noexcept;
    void endWrite() noexcept;
    bool frozen() const noexcept { return frozen_.load(); }

    // The value about to be written to port 0..2's data register.
    void noteValue(int port, int value) noexcept;
    int value(int port) const noexcept;
    // A key or PTT line (bit 0 or 1) of a port was last written closed.
    bool lineClosed() const noexcept {
        for (int port = 0; port < kPorts; ++port) {
            if ((value(port) & 3) != 0)
                return true;
        }
        return false;
    }
    // The keying thread moves: called wherever it wakes or writes. Stamped with the monotonic
    // clock, which the C library reads without a system call.
    void beat() noexcept { lastBeatNs_.store(monotonicNs(), std::memory_order_relaxed); }
    std::int64_t lastBeatNs() const noexcept { return lastBeatNs_.load(std::memory_order_relaxed); }

    // The keying record's descriptor and the keyer's time zero on the monotonic clock, so that
    // a release can be appended to the record as a line of its own.
    void setRecord(int fd, std::int64_t epochNs) noexcept;
    void clearRecord() noexcept { recordFd_.store(-1); }
    std::int64_t epochNs() const noexcept { return epochNs_.load(); }
    // Appends "<us> <address> 0" to `fd` for every port whose last value was not 0, and notes
    // them as 0. Async-signal-safe.
    void recordRelease(int fd) noexcept;

    // Stops every later port and record write, waits briefly for one in progress, releases
    // every device and appends the release to the record. Async-signal-safe.
    void freezeAndRelease() noexcept;

    // Called with (slot, descriptor) when a device is added, and with kRecordSlot for the
    // record: a guardian takes its own copy of the descriptor; with (slot, -1) when a device
    // is removed, so that the guardian lets its copy go at once. Not async-signal-safe.
    using AddHook = void (*)(int slot, int fd) noexcept;
    void setAddHook(AddHook hook) noexcept { hook_.store(hook); }

  private:
    struct Slot {
        std::atomic<int> fd{-1};
        std::atomic<int> kind{0};
    };
    std::array<Slot, kSlots> slots_;
    std::array<std::atomic<int>, kPorts> values_{};
    std::atomic<std::int64_t> lastBeatNs_{0};
    std::atomic<int> inFlight_{0};
    std::atomic<bool> frozen_{false};
    std::atomic<int> recordFd_{-1};
    std::atomic<std::int64_t> epochNs_{0};
    std::atomic<AddHook> hook_{nullptr};
};

// The record line "<us> <address> <value>\n" formatted without any library call, for signal
// handlers. Returns its length, 0 when `size` is too small.
std::size_t formatRecordLine(char* out, std::size_t size, std::int64_t us, int address,
                             int value) noexcept;
// Makes std::terminate, exit() and every signal whose default action ends the process
// (crashes; SIGQUIT, SIGUSR1, SIGALRM and the like) freeze and release every registered line
// and append the release to the record; then the program dies as it would have. SIGPIPE is
// ignored, so a broken pipe is an error that the code handles. A signal someone else already
// handles or ignores is left alone (crash signals excepted). `extra`, when given, runs after
// the release; it must be async-signal-safe.
void installFatalReleaseHandlers(void (*extra)() noexcept = nullptr);

}  // namespace vadazu

#pragma once
// The last way to open the key and PTT lines when the program dies from a crash or
// std::terminate, where no object can be trusted any more. Devices register the raw call that
// releases their lines; the fatal path replays those calls with nothing but system calls, so it
// is safe inside a signal handler. It is process-wide because a signal handler can reach
// nothing else.
#include <array>
#include <atomic>

namespace vadazu {

class EmergencyRelease {
  public:
    enum class Kind : int { None = 0, ParportData, SerialLines };
    static constexpr int kSlots = 8;

    // The registry of the whole process, used by the real devices.
    static EmergencyRelease& process();

    // Returns a slot number, or -1 when every slot is taken (the device still works).
    int add(int fd, Kind kind) noexcept;
    void remove(int slot) noexcept;
    // Writes 0 to every registered parallel port and drops DTR and RTS on every registered
    // serial port. Async-signal-safe; may run more than once.
    void releaseAll() noexcept;
    int registered() const noexcept;

  private:
    struct Slot {
        std::atomic<int> fd{-1};
        std::atomic<int> kind{0};
    };
    std::array<Slot, kSlots> slots_;
};

// Makes std::terminate and the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// release every registered line before the program dies as it would have. `extra`, when given,
// runs after the release; it must be async-signal-safe.
void installFatalReleaseHandlers(void (*extra)() noexcept = nullptr);

}  // namespace vadazu

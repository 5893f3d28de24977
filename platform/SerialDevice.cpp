#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/TimeSlice.h"

namespace vadazu {

namespace {
constexpr int kKeyLine = TIOCM_DTR;
constexpr int kPttLine = TIOCM_RTS;
constexpr int kContacts = TIOCM_CTS | TIOCM_DSR;
// While the contacts are looked at by the kernel's change counts of a driver not yet seen to
// count them, the lines themselves are read this often.
constexpr int kCountCheckMs = 250;
// How long a caller waits awake for the writer's answer before it sleeps.
constexpr int kSpinUs = 100;
// For an edge due, the writer wakes this long before it (before the keying thread, which
// spins the last 150 us) and stays awake until the write is asked for, or this long after it
// at most.
constexpr int kEdgeWakeUs = 200;
constexpr int kEdgeAwakeAfterUs = 200;
// An edge further away is first slept for until this long before it.
constexpr int kEdgeWarmUpUs = 2000;
// Output lines TIOCMSET sets too, written back as they were: OUT1, OUT2 and loop, as
// <asm-generic/termios.h> has them (it clashes with the C library's <termios.h>).
constexpr int kOtherOutputs = 0x2000 | 0x4000 | 0x8000;
}  // namespace

// What the device's two threads share with it. Either thread may be left in a call that does
// not come back (a hung adapter): then it holds this until the call returns, and the device
// goes on without it.
struct SerialDevice::Lines {
    Lines(Syscalls& calls, int descriptor, bool owned)
        : sys(calls), fd(descriptor), ownsFd(owned) {}
    ~Lines() {
        if (ownsFd)
            sys.close(fd);
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    Syscalls& sys;
    const int fd;  // the threads' own descriptor: no number the device closes is reused here
    const bool ownsFd;

    std::mutex mutex;
    std::condition_variable requested;  // the writer waits on it
    std::condition_variable done;       // the caller waits on it
    // The writer's requests: the last value asked for, and which was answered how.
    std::atomic<bool> pending{false};  // also looked at, without the lock, by the awake writer
    int request = 0;
    std::uint64_t asked = 0;
    std::atomic<std::uint64_t> answered{0};
    int result = 0;
    bool stopWriter = false;
    bool hung = false;  // a write did not come back in time: nothing more is asked
    // When the next key edge is due, if it was told; the writer is awake from just before it.
    std::optional<std::chrono::steady_clock::time_point> edgeAt;
    std::atomic<bool> writerAwake{false};
    std::function<void()> wake;
    std::thread writer;
    std::thread contacts;

    std::atomic<std::uint8_t> status{kStatusIdle};
    std::atomic<int> lostError{0};
    std::atomic<bool> waits{true};
    std::atomic<bool> stopContacts{false};
    std::atomic<bool> contactsEnded{false};

    void tell() {
        const std::lock_guard lock(mutex);
        if (wake)
            wake();
    }

    // The lines to `value`, by the writer; -ETIMEDOUT when it does not answer in time.
    int write(int value) {
        std::uint64_t mine = 0;
        {
            const std::lock_guard lock(mutex);
            if (hung)
                return -ETIMEDOUT;
            request = value;
            pending = true;
            mine = ++asked;
        }
        requested.notify_one();
        // A driver that answers at once (a UART's register) is waited for awake, which spares
        // the caller a wake-up; a USB round trip takes longer, and is slept through.
        const auto awake = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinUs);
        while (answered.load(std::memory_order_acquire) < mine &&
               std::chrono::steady_clock::now() < awake) {
        }
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::milliseconds(kWriteLimitMs),
                           [&] { return answered.load() >= mine; })) {
            hung = true;
            return -ETIMEDOUT;
        }
        return result;
    }

    static void writeLoop(const std::shared_ptr<Lines>& l) {
        // Its waits for an edge end when they are due, not up to 50 us later, and at normal
        // priority a busy machine's threads do not hold it off for their slice.
        (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        (void)askShortTimeSlice();
        ::pthread_setname_np(::pthread_self(), "vadazu-writer");  // for top -H and the bench
        std::unique_lock lock(l->mutex);
        for (;;) {
            l->requested.wait(lock,
                              [&] { return l->pending || l->stopWriter || l->edgeAt.has_value(); });
            if (!l->pending && !l->stopWriter) {
                // An edge is due: a wake-up when it is asked for would be as late as the
                // scheduler makes it, so the writer wakes just before and waits awake.
                const auto due = *l->edgeAt;
                const auto changed = [&] {
                    return l->pending || l->stopWriter || l->edgeAt != due;
                };
                // After a long sleep a wake-up comes later (deeper idle states, cold caches):
                // as the keying thread does, the writer wakes a while before and sleeps the
                // last stretch again.
                const auto warm = due - std::chrono::microseconds(kEdgeWarmUpUs);
                if (std::chrono::steady_clock::now() < warm &&
                    l->requested.wait_until(lock, warm, changed))
                    continue;  // a write, a stop or another edge first
                if (l->requested.wait_until(lock, due - std::chrono::microseconds(kEdgeWakeUs),
                                            changed))
                    continue;
                l->writerAwake = true;
                lock.unlock();
                const auto until = due + std::chrono::microseconds(kEdgeAwakeAfterUs);
                while (!l->pending.load(std::memory_order_acquire) &&
                       std::chrono::steady_clock::now() < until) {
                }
                lock.lock();
                l->writerAwake = false;
                if (l->edgeAt == due)
                    l->edgeAt.reset();
                continue;
            }
            if (!l->pending)
                return;
            int value = l->request;
            const std::uint64_t taken = l->asked;
            l->pending = false;
            lock.unlock();
            const int r = l->sys.ioctl(l->fd, TIOCMSET, &value);
            lock.lock();
            l->result = r;
            l->answered.store(taken, std::memory_order_release);
            lock.unlock();
            l->done.notify_all();
            lock.lock();
        }
    }

    // The kernel's modem-status wait counts changes from the moment it starts, so a change
    // between the read and the wait is seen only at the next one: a paddle let go there would
    // read closed and key on. The wait is therefore entered only at rest (contacts open and
    // unchanged for kContactSettleMs); while a contact is closed, and just after a change, the
    // contacts are looked at every kPollIntervalUs. Where the driver keeps the kernel's change
    // counts (TIOCGICOUNT), those are what is looked at: they cost no USB round trip, which a
    // vanished adapter can answer only after the driver's 5 s time-out, and the lines are read
    // when they move. Until a wait has shown that the driver counts, the lines are read every
    // kCountCheckMs too. Only a close in the moment the wait begins can still be missed (one
    // element lost, never a key held).
    static void contactLoop(const std::shared_ptr<Lines>& l, int last) {
        // A paddle's change is passed on when it comes, not after a busy machine's slice.
        (void)askShortTimeSlice();
        ::pthread_setname_np(::pthread_self(), "vadazu-contacts");
        using Clock = std::chrono::steady_clock;
        auto changedAt = Clock::now();
        bool counted = true;  // the driver answers TIOCGICOUNT
        bool counts = false;  // ... and a wait has woken on a change it counted
        serial_icounter_struct seen{};
        const auto moved = [&] {
            serial_icounter_struct now{};
            if (l->sys.ioctl(l->fd, TIOCGICOUNT, &now) < 0)
                return true;  // the lines tell why
            return now.cts != seen.cts || now.dsr != seen.dsr;
        };
        while (!l->stopContacts.load()) {
            // Counted before the read, so that a change just after it moves the counts.
            if (counted && l->sys.ioctl(l->fd, TIOCGICOUNT, &seen) < 0)
                counted = false;
            int bits = 0;
            if (const int r = l->sys.ioctl(l->fd, TIOCMGET, &bits); r < 0) {
                if (!l->stopContacts.load()) {
                    l->lostError = -r;
                    l->tell();
                }
                break;
            }
            bits &= kContacts;
            const auto readAt = Clock::now();
            if (bits != last) {
                l->status = statusFromLines(bits);
                last = bits;
                changedAt = readAt;
                l->tell();
            }
            for (;;) {
                const auto now = Clock::now();
                const bool atRest =
                    bits == 0 && now - changedAt >= std::chrono::milliseconds(kContactSettleMs);
                if (atRest && l->waits.load()) {
                    const int r = l->sys.waitModemChange(l->fd, kContacts);
                    if (r == 0)
                        counts = true;
                    else if (r != -EINTR)
                        l->waits = false;  // the driver cannot wait (cp210x): read every ms
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(kPollIntervalUs));
                if (l->stopContacts.load() || !counted || !l->waits.load() || moved() ||
                    (!counts && Clock::now() - readAt >= std::chrono::milliseconds(kCountCheckMs)))
                    break;
            }
        }
        l->contactsEnded = true;
    }
};

// Non-blocking: opening must not wait for a carrier that a keying cable never gives.
SerialDevice::SerialDevice(std::string path, Syscalls& sys, EmergencyRelease* emergency)
    : LineDevice(DeviceKind::Serial, std::move(path), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                 sys, emergency) {}

SerialDevice::~SerialDevice() {
    if (opener_.joinable())
        opener_.join();
    close();
}

// While the opener runs, nothing else touches this device: the bus holds it aside as lost.
bool SerialDevice::openAgain() {
    if (opener_.joinable()) {
        if (!openerDone_.load())
            return false;
        opener_.join();
        return openerOk_;
    }
    openerDone_ = false;
    opener_ = std::thread([this] {
        openerOk_ = open().ok;
        openerDone_ = true;
    });
    return false;
}

std::uint8_t SerialDevice::statusFromLines(int lines) {
    return paddleStatus((lines & TIOCM_DSR) != 0, (lines & TIOCM_CTS) != 0);
}

DeviceResult SerialDevice::setUp() {
    int lines = kKeyLine | kPttLine;
    if (const int r = sys().ioctl(fd(), TIOCMBIC, &lines); r < 0)
        return fail(-r);
    latch_ = 0;
    // Keeps other programs from opening the port under us; root may still, so it is no error.
    sys().ioctl(fd(), TIOCEXCL, nullptr);
    // The other output lines, which every write sets back as they were.
    int now = 0;
    if (const int r = sys().ioctl(fd(), TIOCMGET, &now); r < 0)
        return fail(-r);
    otherLines_ = now & kOtherOutputs;
    openContacts_ = now & kContacts;
    // HUPCL: the kernel drops DTR and RTS when the file closes, even after SIGKILL. CLOCAL: a
    // modem-status change never hangs the port up under us. No flow control: another program's
    // setting must not give RTS, the PTT line, to the chip.
    termios settings{};
    if (const int r = sys().getTermios(fd(), settings); r < 0)
        return fail(-r);
    termios wanted = settings;
    wanted.c_cflag |= HUPCL | CLOCAL;
    wanted.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    wanted.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    if (wanted.c_cflag != settings.c_cflag || wanted.c_iflag != settings.c_iflag) {
        if (const int r = sys().setTermios(fd(), wanted); r < 0)
            return fail(-r);
    }
    // Low latency: an FTDI chip then reports a contact change at once, not once per 16 ms. A
    // driver that refuses keeps its own.
    oldSerialFlags_ = -1;
    serial_struct serial{};
    if (sys().ioctl(fd(), TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY) == 0) {
        const int old = serial.flags;
        serial.flags |= ASYNC_LOW_LATENCY;
        if (sys().ioctl(fd(), TIOCSSERIAL, &serial) == 0)
            oldSerialFlags_ = old;
    }
    return DeviceResult::success();
}

void SerialDevice::opened() {
    const int last = openContacts_;
    const int own = sys().dup(fd());
    lines_ = std::make_shared<Lines>(sys(), own >= 0 ? own : fd(), own >= 0);
    lines_->status = statusFromLines(last);
    lines_->wake = wake_;
    lines_->writer = std::thread([l = lines_] { Lines::writeLoop(l); });
    writerScheduled_ = false;
    writerCheckedBy_.reset();
    lines_->contacts = std::thread([l = lines_, c = last] { Lines::contactLoop(l, c); });
    listening_ = static_cast<bool>(wake_);
}

void SerialDevice::listen(std::function<void()> wake) {
    wake_ = std::move(wake);
    if (!lines_)
        return;
    {
        const std::lock_guard lock(lines_->mutex);
        lines_->wake = wake_;
    }
    listening_ = static_cast<bool>(wake_);
}

bool SerialDevice::contactsWaited() const {
    return lines_ && lines_->waits.load();
}

void SerialDevice::closing() {
    listening_ = false;
    if (!lines_)
        return;
    Lines& l = *lines_;
    {
        const std::lock_guard lock(l.mutex);
        l.wake = nullptr;
    }
    l.stopContacts = true;
    // The signal may come before the wait begins; then it is sent again. A read that does not
    // come back (a hung adapter) is left to end on its own.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteLimitMs);
    while (!l.contactsEnded.load() && std::chrono::steady_clock::now() < until) {
        l.sys.interruptWait(l.contacts.native_handle());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (l.contactsEnded.load()) {
        l.contacts.join();
    } else {
        l.contacts.detach();
    }
}

void SerialDevice::releaseLines() {
    if (!lines_) {
        int lines = kKeyLine | kPttLine;
        sys().ioctl(fd(), TIOCMBIC, &lines);
        return;
    }
    Lines& l = *lines_;
    bool hung = false;
    {
        const std::lock_guard lock(l.mutex);
        hung = l.hung;
    }
    if (!hung && l.write(otherLines_) == -ETIMEDOUT)
        hung = true;
    if (!hung && l.lostError.load() == 0 && oldSerialFlags_ >= 0) {
        serial_struct serial{};
        if (sys().ioctl(fd(), TIOCGSERIAL, &serial) == 0) {
            serial.flags =
                (serial.flags & ~ASYNC_LOW_LATENCY) | (oldSerialFlags_ & ASYNC_LOW_LATENCY);
            sys().ioctl(fd(), TIOCSSERIAL, &serial);
        }
    }
    oldSerialFlags_ = -1;
    {
        const std::lock_guard lock(l.mutex);
        if (hung) {
            // Whatever can still reach the adapter: the writer, when its call comes back.
            l.request = otherLines_;
            l.pending = true;
        }
        l.stopWriter = true;
        l.requested.notify_all();
    }
    if (hung) {
        l.writer.detach();
    } else {
        l.writer.join();
    }
    lines_.reset();
}

DeviceResult SerialDevice::check() {
    if (lines_ && lines_->lostError.load() != 0)
        return lost(lines_->lostError.load());
    return DeviceResult::success();
}

DeviceResult SerialDevice::writeData(std::uint8_t value) {
    if (!isOpen() || !lines_)
        return lost(EBADF);
    if (const int e = lines_->lostError.load(); e != 0)
        return lost(e);
    if (!writerScheduled_ &&
        !(writerCheckedBy_ && ::pthread_equal(*writerCheckedBy_, ::pthread_self()))) {
        // The writer keys at the keying thread's priority (real-time where it has it by its
        // rlimit; RealtimeKit grants a thread at a time, so there it stays as it is). The
        // first writes may come from a thread at normal priority (the opening's release):
        // the writer is raised by the first real-time caller, and each caller is looked at
        // once, so a keying thread at normal priority pays no call per edge.
        writerCheckedBy_ = ::pthread_self();
        int policy = 0;
        sched_param param{};
        if (::pthread_getschedparam(::pthread_self(), &policy, &param) == 0 &&
            policy != SCHED_OTHER) {
            writerScheduled_ = true;
            (void)::pthread_setschedparam(lines_->writer.native_handle(), policy, &param);
        }
    }
    const int lines = otherLines_ | ((value & 1) ? kKeyLine : 0) | ((value & 2) ? kPttLine : 0);
    if (const int r = lines_->write(lines); r < 0) {
        lines_->lostError = -r;
        return lost(-r);
    }
    latch_ = value;
    return DeviceResult::success();
}

void SerialDevice::edgeDue(std::int64_t inUs) {
    // On a single core the awake writer would hold off the keying thread itself.
    static const bool severalCores = std::thread::hardware_concurrency() > 1;
    if (!lines_ || !severalCores || inUs <= 0 || inUs > kEdgeHintLimitUs)
        return;
    {
        const std::lock_guard lock(lines_->mutex);
        lines_->edgeAt = std::chrono::steady_clock::now() + std::chrono::microseconds(inUs);
    }
    lines_->requested.notify_one();
}

bool SerialDevice::writerAwake() const {
    return lines_ && lines_->writerAwake.load();
}

DeviceResult SerialDevice::readData(std::uint8_t& value) {
    if (!isOpen())
        return lost(EBADF);
    value = latch_;
    return DeviceResult::success();
}

DeviceResult SerialDevice::readStatus(std::uint8_t& value) {
    if (!isOpen() || !lines_)
        return lost(EBADF);
    if (const int e = lines_->lostError.load(); e != 0)
        return lost(e);
    value = lines_->status.load();
    return DeviceResult::success();
}

}  // namespace vadazu

#include "platform/EmergencyRelease.h"

#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "engine/PortBus.h"
#include "engine/Translate.h"

namespace vadazu {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free,
              "the registry is shared between processes: its atomics must be address-free");

EmergencyRelease& EmergencyRelease::process() {
    // Shared with any process forked from here on (the guardian); private memory when the
    // mapping cannot be had, which only costs the guardian its view.
    static EmergencyRelease* registry = [] {
        void* memory = ::mmap(nullptr, sizeof(EmergencyRelease), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return new EmergencyRelease;
        return new (memory) EmergencyRelease;
    }();
    return *registry;
}

int EmergencyRelease::add(int fd, Kind kind) noexcept {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        int free = 0;
        // The kind claims the slot; the descriptor makes it live.
        if (s.kind.compare_exchange_strong(free, static_cast<int>(kind))) {
            s.fd.store(fd);
            if (const AddHook hook = hook_.load())
                hook(i, fd);
            return i;
        }
    }
    return -1;
}

void EmergencyRelease::remove(int slot) noexcept {
    if (slot < 0 || slot >= kSlots)
        return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.fd.store(-1);
    s.kind.store(0);
    if (const AddHook hook = hook_.load())
        hook(slot, -1);
}

int EmergencyRelease::releaseDevice(int fd, Kind kind) noexcept {
    if (fd < 0)
        return -EBADF;
    // Kind::None, and any number no kind has, releases nothing.
    const DeviceKindRow* row = deviceKindNumbered(static_cast<int>(kind) - 1);
    return row && row->release ? row->release(fd) : 0;
}

void EmergencyRelease::releaseAll() noexcept {
    for (Slot& s : slots_)
        releaseDevice(s.fd.load(), static_cast<Kind>(s.kind.load()));
}

int EmergencyRelease::registered() const noexcept {
    int n = 0;
    for (const Slot& s : slots_)
        n += s.fd.load() >= 0 ? 1 : 0;
    return n;
}

EmergencyRelease::Kind EmergencyRelease::kind(int slot) const noexcept {
    if (slot < 0 || slot >= kSlots)
        return Kind::None;
    return static_cast<Kind>(slots_[static_cast<std::size_t>(slot)].kind.load());
}

bool EmergencyRelease::beginWrite() noexcept {
    // Announced before the check, so that a freeze either sees the write or the write sees the
    // freeze.
    inFlight_.fetch_add(1);
    if (frozen_.load()) {
        inFlight_.fetch_sub(1);
        return false;
    }
    return true;
}

void EmergencyRelease::endWrite() noexcept {
    inFlight_.fetch_sub(1);
}

void EmergencyRelease::noteValue(int port, int value) noexcept {
    if (port >= 0 && port < kPorts)
        values_[static_cast<std::size_t>(port)].store(value);
}

int EmergencyRelease::value(int port) const noexcept {
    if (port < 0 || port >= kPorts)
        return 0;
    return values_[static_cast<std::size_t>(port)].load();
}

void EmergencyRelease::setRecord(int fd, std::int64_t epochNs) noexcept {
    epochNs_.store(epochNs);
    recordFd_.store(fd);
    if (const AddHook hook = hook_.load())
        hook(kRecordSlot, fd);
}

void EmergencyRelease::recordRelease(int fd) noexcept {
    const std::int64_t us = (monotonicNs() - epochNs_.load()) / 1000;
    for (int port = 0; port < kPorts; ++port) {
        if (values_[static_cast<std::size_t>(port)].exchange(0) == 0 || fd < 0)
            continue;
        char line[48];
        const std::size_t n = formatRecordLine(line, sizeof line, us,
                                               kBaseAddresses[static_cast<std::size_t>(port)], 0);
        // One write per line, as the keyer's own lines: no reader sees half of it.
        [[maybe_unused]] const ssize_t written = ::write(fd, line, n);
    }
}

void EmergencyRelease::freezeAndRelease() noexcept {
    frozen_.store(true);
    // A write on another thread takes microseconds; one interrupted by this very handler never
    // ends, so the wait is bounded.
    const std::int64_t until = monotonicNs() + 20'000'000;
    while (inFlight_.load() > 0 && monotonicNs() < until) {
    }
    releaseAll();
    recordRelease(recordFd_.load());
}

std::size_t formatRecordLine(char* out, std::size_t size, std::int64_t us, int address,
                             int value) noexcept {
    char digits[64];
    std::size_t n = 0;
    const auto number = [&](std::int64_t v) {
        char reversed[24];
        std::size_t k = 0;
        const bool negative = v < 0;
        auto u =
            negative ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
        do {
            reversed[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative)
            digits[n++] = '-';
        while (k > 0)
            digits[n++] = reversed[--k];
    };
    number(us);
    digits[n++] = ' ';
    number(address);
    digits[n++] = ' ';
    number(value);
    digits[n++] = '\n';
    if (n > size)
        return 0;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = digits[i];
    return n;
}

std::int64_t monotonicNs() noexcept {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

namespace {

std::atomic<void (*)() noexcept> fatalExtra{nullptr};

void releaseOnFatal() noexcept {
    EmergencyRelease::process().freezeAndRelease();
    if (auto extra = fatalExtra.load())
        extra();
}

// Worded before it is needed, one for each crash signal: nothing can be allocated in a handler.
std::atomic<const std::string*> crashTexts[32]{};

extern "C" void onFatalSignal(int signal) {
    releaseOnFatal();
    if (signal > 0 && signal < 32) {
        if (const std::string* text = crashTexts[signal].load()) {
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text->data(), text->size());
        }
    }
    // SA_RESETHAND restored the default action: die of the same signal, with its core dump.
    // A signal blocked in this thread (by a mask) would not end it here, so unblock it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

extern "C" void onExit() {
    // Also after a normal end, where every line is released already and nothing is written;
    // after an exit() inside a library the keying thread still runs: it writes no more.
    releaseOnFatal();
}

// Signals whose default action ends the process, besides the crashes and the three the signal
// watcher ends the program with.
constexpr int kEndingSignals[] = {SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ,  SIGTRAP,
                                  SIGSYS,  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

}  // namespace

namespace {
// Worded before it is needed: short of memory, nothing can be allocated to say it.
const std::string* outOfMemoryText = nullptr;

bool outOfMemory(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::system_error& error) {
        // A thread that cannot get its stack.
        return error.code() == std::errc::resource_unavailable_try_again ||
               error.code() == std::errc::not_enough_memory;
    } catch (...) {
    }
    return false;
}
}  // namespace

void installFatalReleaseHandlers(void (*extra)() noexcept) {
    fatalExtra.store(extra);
    if (!outOfMemoryText)
        outOfMemoryText = new std::string(
            "vadazu: " +
            translate("vadazu",
                      "Not enough memory: the program ends. Close other programs, or raise the "
                      "memory limit (ulimit -v), and start it again.") +
            "\n");
    // Short of memory a library (fontconfig, xcb) can crash on an allocation it did not check.
    const std::pair<int, const char*> crashes[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}};
    for (const auto& [signal, name] : crashes) {
        if (!crashTexts[signal].load())
            crashTexts[signal].store(new std::string(
                "vadazu: " +
                fill(translate("vadazu",
                               "The program crashed (%1): the key and PTT lines are released. "
                               "Short of memory a library can crash so: if a memory limit is set "
                               "(ulimit -v), raise it, and start vadazu again."),
                     {name}) +
                "\n"));
    }
    std::set_terminate([] {
        releaseOnFatal();
        if (const std::exception_ptr e = std::current_exception(); e && outOfMemory(e)) {
            [[maybe_unused]] const ssize_t n =
                ::write(STDERR_FILENO, outOfMemoryText->data(), outOfMemoryText->size());
        }
        std::abort();
    });
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signal, &action, nullptr);

    const auto installIfDefault = [&action](int signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0)
            ::sigaction(signal, &action, nullptr);
    };
    for (int signal : kEndingSignals)
        installIfDefault(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        installIfDefault(signal);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    static std::atomic<bool> exitHandlerSet{false};
    if (!exitHandlerSet.exchange(true))
        std::atexit(onExit);
}

}  // namespace vadazu

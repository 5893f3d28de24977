#pragma once
// A fake of the system calls under the devices: device nodes with the state of a parallel
// port, a serial port and a PC speaker, failures injected per call, and a log of every call in
// a form a table of cases can spell.
#include <fcntl.h>
#include <linux/input.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
// ppdev.h needs the ioctl macros first.
#include <linux/ppdev.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Syscalls.h"

namespace vadazu::test {

// TIOCM_OUT2 of <asm-generic/termios.h>, which clashes with the C library's <termios.h>.
inline constexpr int kOut2 = 0x4000;

class FakeSyscalls : public Syscalls {
  public:
    enum class Kind { Parport, Serial, Speaker, File, NotADevice };
    struct Node {
        Kind kind = Kind::File;
        std::string group = "root";
    };

    // --- the world
    std::map<std::string, Node> nodes;
    std::map<std::string, int> openErrors;     // path -> errno of open
    std::map<std::string, int> failing;        // call name -> errno, on every such call
    std::map<std::string, std::string> files;  // what readSmallFile finds
    std::map<std::string, std::vector<std::string>> directories;
    bool refuseExclusive = false;  // another driver shares the port: PPEXCL then PPCLAIM fails
    unsigned char status = 0x78;   // raw status register
    unsigned char data = 0;        // data latch
    int lines = 0;                 // modem lines
    // Serial nodes with modem lines of their own (a second adapter); the others share `lines`.
    std::map<std::string, int> ownLines;
    int linesRaisedByOpen = TIOCM_DTR | TIOCM_RTS;  // what the kernel does on a tty open
    unsigned long speakerSoundBits = 1UL << SND_TONE;
    termios tty{};
    bool modemWait = true;      // the serial driver can wait for modem-status changes
    bool modemCounts = true;    // ... and answers TIOCGICOUNT with the changes it counted
    bool serialInfo = true;     // the driver answers TIOCGSERIAL
    bool refuseSerial = false;  // ... but refuses TIOCSSERIAL (EPERM)
    int serialFlags = 0;        // serial_struct.flags

    // --- what happened
    // Every call in order; the contact reads (TIOCMGET, TIOCMIWAIT, TIOCGICOUNT) of a device's own
    // threads
    // are only counted, so a log of line writes reads the same whenever they come.
    std::vector<std::string> log;
    int contactReads = 0;
    // Calls made on the thread that made this fake (the test's, the keying thread's).
    int callsOnCallerThread = 0;
    std::map<std::string, std::string> written;  // path -> bytes written to a file
    std::vector<int> tones;                      // SND_TONE values written to a speaker

    void addNode(const std::string& path, Kind kind, std::string group = "root") {
        nodes[path] = Node{kind, std::move(group)};
    }
    int openCount() const { return static_cast<int>(fds_.size()); }
    void clearLog() {
        std::lock_guard lock(mutex_);
        log.clear();
        callsOnCallerThread = 0;
    }
    std::vector<std::string> logNow() {
        std::lock_guard lock(mutex_);
        return log;
    }
    // A call by that name blocks (a hung adapter) until unhang().
    void hang(const std::string& name) {
        std::lock_guard lock(mutex_);
        hanging_.insert(name);
    }
    void unhang(const std::string& name) {
        {
            std::lock_guard lock(mutex_);
            hanging_.erase(name);
        }
        changed_.notify_all();
    }
    // Until a call by that name is blocked in hang().
    bool someoneHangs(const std::string& name) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return hungIn_.count(name) > 0; });
    }
    void setFailing(const std::map<std::string, int>& calls) {
        {
            std::lock_guard lock(mutex_);
            failing = calls;
        }
        changed_.notify_all();
    }
    int contactReadsNow() {
        std::lock_guard lock(mutex_);
        return contactReads;
    }
    int linesNow() {
        std::lock_guard lock(mutex_);
        return lines;
    }
    int linesNow(const std::string& path) {
        std::lock_guard lock(mutex_);
        return linesOf(path);
    }

    int open(const std::string& path, int flags, unsigned) override {
        std::unique_lock lock(mutex_);
        note("open " + path);
        if (hanging_.count("open")) {
            hungIn_.insert("open");
            changed_.notify_all();
            changed_.wait(lock, [&] { return !hanging_.count("open"); });
            hungIn_.erase("open");
        }
        if (auto e = openErrors.find(path); e != openErrors.end())
            return -e->second;
        auto node = nodes.find(path);
        if (node == nodes.end()) {
            if (!(flags & O_CREAT)) {
                if (files.count(path))
                    return newFd(path);
                return -ENOENT;
            }
            addNode(path, Kind::File);
        }
        const int fd = newFd(path);
        if (nodes[path].kind == Kind::Serial)
            linesOf(path) |= linesRaisedByOpen;
        return fd;
    }

    int close(int fd) override {
        std::lock_guard lock(mutex_);
        note("close");
        if (!fds_.erase(fd))
            return -EBADF;
        return 0;
    }
    int dup(int fd) override {
        std::lock_guard lock(mutex_);
        auto open = fds_.find(fd);
        if (open == fds_.end())
            return -EBADF;
        return newFd(open->second.path);
    }

    // The lines as the paddle sets them, from any thread: a modem-status wait sees the change.
    void setLines(int value) {
        {
            std::lock_guard lock(mutex_);
            assign(lines, value);
        }
        changed_.notify_all();
    }
    void setLines(const std::string& path, int value) {
        {
            std::lock_guard lock(mutex_);
            assign(linesOf(path), value);
        }
        changed_.notify_all();
    }
    int waitModemChange(int fd, int mask) override {
        std::unique_lock lock(mutex_);
        note("TIOCMIWAIT");
        if (!fds_.count(fd))
            return -EBADF;
        if (!modemWait)
            return -EINVAL;
        const std::string path = fds_[fd].path;
        int& watched = linesOf(path);
        if (auto a = atWait_.find(path);
            a != atWait_.end() && (watched & (TIOCM_CTS | TIOCM_DSR)) == a->second.first) {
            assign(watched, (watched & ~(TIOCM_CTS | TIOCM_DSR)) | a->second.second);
            atWait_.erase(a);
        }
        const int before = watched & mask;
        ++waiting_;
        ++waitingOn_[path];
        changed_.notify_all();
        changed_.wait(lock, [&] {
            return interrupted_ || (watched & mask) != before || !fds_.count(fd) ||
                   failing.count("TIOCMIWAIT");
        });
        --waiting_;
        --waitingOn_[path];
        if (interrupted_) {
            interrupted_ = false;
            return -EINTR;
        }
        if (auto f = failing.find("TIOCMIWAIT"); f != failing.end())
            return -f->second;
        return 0;
    }
    // Until a thread waits for a modem-status change (a change before that is not the wait's).
    bool someoneWaits() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ > 0; });
    }
    // The same for the lines of one node.
    bool someoneWaits(const std::string& path) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return waitingOn_[path] > 0; });
    }
    // Once, right after a TIOCMGET of that node that found the contacts (CTS, DSR) at `read`,
    // its contacts become `then`: a change that lands after the reader's read and before its next
    // call. A modem-status wait that starts after it takes it as its starting point, as the
    // kernel's does.
    void changeAfterRead(const std::string& path, int read, int then) {
        std::lock_guard lock(mutex_);
        afterRead_[path] = {read, then};
    }
    // The same, once, as a modem-status wait on that node starts with the contacts at `read`:
    // the wait counts from after the change, so the change is not the wait's.
    void changeAtWait(const std::string& path, int read, int then) {
        std::lock_guard lock(mutex_);
        atWait_[path] = {read, then};
    }
    void interruptWait(pthread_t) override {
        {
            std::lock_guard lock(mutex_);
            interrupted_ = true;
        }
        changed_.notify_all();
    }

    int ioctl(int fd, unsigned long request, void* arg) override {
        std::unique_lock lock(mutex_);
        const std::string name = requestName(request);
        std::string entry = name;
        if (request == PPWDATA)
            entry += " " + std::to_string(*static_cast<unsigned char*>(arg));
        if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET)
            entry += " " + lineNames(*static_cast<int*>(arg));
        if (request == TIOCSSERIAL)
            entry += (static_cast<serial_struct*>(arg)->flags & ASYNC_LOW_LATENCY) ? " low latency"
                                                                                   : " normal";
        note(entry);
        if (hanging_.count(name)) {
            hungIn_.insert(name);
            changed_.notify_all();
            changed_.wait(lock, [&] { return !hanging_.count(name); });
            hungIn_.erase(name);
        }
        auto open = fds_.find(fd);
        if (open == fds_.end())
            return -EBADF;
        if (auto f = failing.find(name); f != failing.end())
            return -f->second;
        const Kind kind = nodes[open->second.path].kind;
        switch (kind) {
            case Kind::Parport:
                return parport(open->second, request, arg);
            case Kind::Serial: {
                const std::string& path = open->second.path;
                if (request == TIOCGICOUNT) {
                    if (!modemCounts)
                        return -ENOTTY;
                    *static_cast<serial_icounter_struct*>(arg) = counts_[&linesOf(path)];
                    return 0;
                }
                const int r = serial(linesOf(path), request, arg);
                constexpr int contacts = TIOCM_CTS | TIOCM_DSR;
                if (auto a = afterRead_.find(path); a != afterRead_.end() && request == TIOCMGET &&
                                                    (linesOf(path) & contacts) == a->second.first) {
                    assign(linesOf(path), (linesOf(path) & ~contacts) | a->second.second);
                    afterRead_.erase(a);
                    changed_.notify_all();
                }
                return r;
            }
            case Kind::Speaker:
                if (request == EVIOCGBIT(EV_SND, sizeof(unsigned long))) {
                    *static_cast<unsigned long*>(arg) = speakerSoundBits;
                    return 0;
                }
                return -EINVAL;
            default:
                return -ENOTTY;
        }
    }

    long read(int fd, void* buffer, std::size_t size) override {
        auto open = fds_.find(fd);
        if (open == fds_.end())
            return -EBADF;
        const std::string& content = files[open->second.path];
        const std::size_t n = std::min(size, content.size());
        std::memcpy(buffer, content.data(), n);
        return static_cast<long>(n);
    }

    long write(int fd, const void* bytes, std::size_t size) override {
        auto open = fds_.find(fd);
        if (open == fds_.end())
            return -EBADF;
        if (auto f = failing.find("write"); f != failing.end())
            return -f->second;
        const std::string& path = open->second.path;
        if (nodes[path].kind == Kind::Speaker && size == sizeof(input_event)) {
            input_event event{};
            std::memcpy(&event, bytes, sizeof event);
            if (event.type == EV_SND && event.code == SND_TONE)
                tones.push_back(event.value);
            return static_cast<long>(size);
        }
        written[path].append(static_cast<const char*>(bytes), size);
        return static_cast<long>(size);
    }

    int getTermios(int fd, termios& settings) override {
        std::lock_guard lock(mutex_);
        note("TCGETS");
        if (!fds_.count(fd))
            return -EBADF;
        if (auto f = failing.find("TCGETS"); f != failing.end())
            return -f->second;
        settings = tty;
        return 0;
    }
    int setTermios(int fd, const termios& settings) override {
        std::lock_guard lock(mutex_);
        note("TCSETS");
        if (!fds_.count(fd))
            return -EBADF;
        if (auto f = failing.find("TCSETS"); f != failing.end())
            return -f->second;
        tty = settings;
        return 0;
    }

    std::optional<std::string> groupOwning(const std::string& path) override {
        auto node = nodes.find(path);
        if (node == nodes.end())
            return std::nullopt;
        return node->second.group;
    }

    std::vector<std::string> listDirectory(const std::string& path) override {
        auto d = directories.find(path);
        return d == directories.end() ? std::vector<std::string>{} : d->second;
    }

    static std::string lineNames(int bits) {
        std::string s;
        auto add = [&](int bit, const char* name) {
            if (bits & bit)
                s += (s.empty() ? "" : "|") + std::string(name);
        };
        add(TIOCM_DTR, "DTR");
        add(TIOCM_RTS, "RTS");
        add(kOut2, "OUT2");
        return s.empty() ? "0" : s;
    }

  private:
    struct Open {
        std::string path;
        bool exclusive = false;
        bool claimed = false;
    };

    // Under mutex_.
    void note(const std::string& entry) {
        const bool caller = std::this_thread::get_id() == caller_;
        if (caller)
            ++callsOnCallerThread;
        if (!caller && (entry == "TIOCMGET" || entry == "TIOCMIWAIT" || entry == "TIOCGICOUNT")) {
            ++contactReads;
            return;
        }
        log.push_back(entry);
    }

    int newFd(const std::string& path) {
        const int fd = nextFd_++;
        fds_[fd] = Open{path};
        return fd;
    }

    static std::string requestName(unsigned long request) {
        static const std::map<unsigned long, std::string> names = {
            {PPEXCL, "PPEXCL"},
            {PPCLAIM, "PPCLAIM"},
            {PPRELEASE, "PPRELEASE"},
            {PPWDATA, "PPWDATA"},
            {PPRDATA, "PPRDATA"},
            {PPRSTATUS, "PPRSTATUS"},
            {TIOCMBIS, "TIOCMBIS"},
            {TIOCMBIC, "TIOCMBIC"},
            {TIOCMGET, "TIOCMGET"},
            {TIOCMSET, "TIOCMSET"},
            {TIOCGICOUNT, "TIOCGICOUNT"},
            {TIOCEXCL, "TIOCEXCL"},
            {TIOCGSERIAL, "TIOCGSERIAL"},
            {TIOCSSERIAL, "TIOCSSERIAL"},
            {EVIOCGBIT(EV_SND, sizeof(unsigned long)), "EVIOCGBIT(EV_SND)"}};
        auto n = names.find(request);
        return n == names.end() ? "ioctl?" : n->second;
    }

    int parport(Open& open, unsigned long request, void* arg) {
        if (request == PPEXCL) {
            open.exclusive = true;
            return 0;
        }
        if (request == PPCLAIM) {
            if (open.claimed)
                return -EINVAL;
            if (open.exclusive && refuseExclusive)
                return -ENXIO;
            open.claimed = true;
            return 0;
        }
        if (!open.claimed)
            return -EINVAL;
        if (request == PPRELEASE) {
            open.claimed = false;
            return 0;
        }
        if (request == PPWDATA) {
            data = *static_cast<unsigned char*>(arg);
            return 0;
        }
        if (request == PPRDATA) {
            *static_cast<unsigned char*>(arg) = data;
            return 0;
        }
        if (request == PPRSTATUS) {
            *static_cast<unsigned char*>(arg) = status;
            return 0;
        }
        return -EINVAL;
    }

    // Under mutex_: the modem lines to `value`, counting each change of CTS and DSR as the
    // driver's interrupt does.
    void assign(int& modem, int value) {
        serial_icounter_struct& c = counts_[&modem];
        if ((modem ^ value) & TIOCM_CTS)
            ++c.cts;
        if ((modem ^ value) & TIOCM_DSR)
            ++c.dsr;
        modem = value;
    }

    int& linesOf(const std::string& path) {
        auto own = ownLines.find(path);
        return own == ownLines.end() ? lines : own->second;
    }

    int serial(int& modem, unsigned long request, void* arg) {
        if (request == TIOCGSERIAL || request == TIOCSSERIAL) {
            if (!serialInfo)
                return -ENOTTY;
            if (request == TIOCGSERIAL) {
                *static_cast<serial_struct*>(arg) = serial_struct{};
                static_cast<serial_struct*>(arg)->flags = serialFlags;
                return 0;
            }
            if (refuseSerial)
                return -EPERM;
            serialFlags = static_cast<serial_struct*>(arg)->flags;
            return 0;
        }
        const int bits = arg ? *static_cast<int*>(arg) : 0;
        if (request == TIOCMBIS) {
            modem |= bits;
        } else if (request == TIOCMBIC) {
            modem &= ~bits;
        } else if (request == TIOCMSET) {
            // The output lines only: DTR, RTS, OUT1, OUT2, loop.
            constexpr int outputs = TIOCM_DTR | TIOCM_RTS | 0x2000 | kOut2 | 0x8000;
            modem = (modem & ~outputs) | (bits & outputs);
        } else if (request == TIOCMGET) {
            *static_cast<int*>(arg) = modem;
        } else if (request != TIOCEXCL) {
            return -ENOTTY;
        }
        return 0;
    }

    int nextFd_ = 3;
    std::map<int, Open> fds_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool interrupted_ = false;
    int waiting_ = 0;
    std::map<std::string, int> waitingOn_;
    std::map<std::string, std::pair<int, int>> afterRead_;
    std::map<std::string, std::pair<int, int>> atWait_;
    std::map<const int*, serial_icounter_struct> counts_;  // per set of modem lines
    std::set<std::string> hanging_;
    std::set<std::string> hungIn_;
    std::thread::id caller_ = std::this_thread::get_id();
};

}  // namespace vadazu::test

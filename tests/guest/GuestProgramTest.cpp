// The whole program inside the test guest, watched from outside: QEMU's monitor reads the
// emulated port's registers while vadazu keys "e" on the offscreen platform, so what is checked
// is what a transmitter's keying input would see.
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// QEMU's human monitor on a Unix socket: one command, its answer up to the next prompt.
class Monitor {
  public:
    ~Monitor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connect(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        return readToPrompt().has_value();
    }
    // One byte from an I/O port of the guest, as the emulated device answers it.
    std::optional<int> readPort(int port) {
        char command[32];
        const int n = std::snprintf(command, sizeof command, "i /b 0x%x\n", port);
        if (::send(fd_, command, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
            return std::nullopt;
        const std::optional<std::string> answer = readToPrompt();
        if (!answer)
            return std::nullopt;
        // "portb[0x0378] = 0xc0"; the echo of the command has no "] = " in it.
        char label[32];
        std::snprintf(label, sizeof label, "portb[0x%04x] = 0x", port);
        const std::size_t at = answer->find(label);
        if (at == std::string::npos)
            return std::nullopt;
        return static_cast<int>(
            std::strtol(answer->c_str() + at + std::strlen(label), nullptr, 16));
    }

    // A monitor command (device_del, device_add); its answer.
    std::optional<std::string> command(const std::string& line) {
        const std::string text = line + "\n";
        if (::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(text.size()))
            return std::nullopt;
        return readToPrompt();
    }

  private:
    std::optional<std::string> readToPrompt() {
        std::string text;
        while (text.find("(qemu) ") == std::string::npos) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return std::nullopt;
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    int fd_ = -1;
};

// tests/guest/run-guest.sh as a child process.
class Guest {
  public:
    explicit Guest(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Guest() {
        if (running()) {
            ::kill(pid_, SIGTERM);
            wait();
        }
    }
    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0 || status_)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }
    // The exit status of run-guest.sh (that of the job in the guest), or -1.
    int wait() {
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_)
                status_ = status;
            else if (errno != EINTR)
                return -1;
        }
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The values in the order they followed each other, from the first `from` on.
std::vector<int> changes(const std::vector<int>& values, int from) {
    std::vector<int> out;
    for (const int v : values) {
        if (out.empty() && v != from)
            continue;
        if (out.empty() || out.back() != v)
            out.push_back(v);
    }
    return out;
}

std::vector<int> recordedValues(const fs::path& record, int address) {
    std::vector<int> values;
    std::ifstream in(record);
    long long timeUs = 0;
    int at = 0;
    int value = 0;
    // A line's first three columns: time, address, value (the fourth, how late, is not needed).
    for (std::string line; std::getline(in, line);) {
        if ((std::istringstream(line) >> timeUs >> at >> value) && at == address)
            values.push_back(value);
    }
    return values;
}

struct Wiring {
    const char* device;           // LPT1 in the settings file
    int port;                     // the register read through the monitor
    int (*lines)(int register_);  // the data-register value it stands for
    int startUp;                  // what start-up shows before the transmission, or -1
};

// "e": PTT on, key down for a unit, key up, PTT off after the end of the character.
const std::vector<int> kTransmission{2, 3, 2, 0};

const Wiring kWirings[] = {
    // The data lines are the written byte itself, start-up's 192 included.
    {"parport:/dev/parport0", 0x378, [](int r) { return r; }, 192},
    // The modem-control register: DTR (bit 0) is the key, RTS (bit 1) the PTT. Opening the tty
    // raises both for an instant before the device drops them, so only the transmission is
    // compared.
    {"serial:/dev/ttyS1", 0x2fc, [](int r) { return r & 3; }, -1},
};

void keysE(const Wiring& w) {
    const fs::path work = fs::path(VADAZU_GUEST_WORK) / (w.port == 0x378 ? "parport" : "serial");
    fs::create_directories(work);
    const fs::path settings = work / "Paramet.ini";
    const fs::path record = work / "record.txt";
    fs::remove(record);
    {
        std::ofstream ini(settings);
        ini << "[Paramet]\r\nBrzina=100\r\nFrekvenc=700\r\n"
            << "[Uredjaji]\r\nLPT1=" << w.device << "\r\nTon=off\r\nZapis=" << record.string()
            << "\r\n";
    }
    const std::string monitorPath = (work / "monitor.sock").string();

    Guest guest({VADAZU_RUN_GUEST, "--cache", VADAZU_GUEST_IMAGE, "--work", work.string(),
                 "--monitor", monitorPath, "--timeout", "120", "--", VADAZU_PROGRAM_JOB,
                 VADAZU_PROGRAM, settings.string(), record.string(), "e"});
    ASSERT_TRUE(guest.started());

    // The monitor socket exists once QEMU runs; the guest is still booting then.
    Monitor monitor;
    bool connected = false;
    while (!connected && guest.running()) {
        connected = monitor.connect(monitorPath);
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<int> seen;
    while (connected && guest.running()) {
        const std::optional<int> value = monitor.readPort(w.port);
        if (!value)
            break;  // QEMU has gone
        seen.push_back(w.lines(*value));
        // Speed 100 is a unit of 100 ms; sampling every millisecond sees every element.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int status = guest.wait();
    if (status == 77)
        GTEST_SKIP() << "no guest image (see the message above)";
    ASSERT_EQ(status, 0) << "the program's run in the guest failed (its output is above)";
    ASSERT_TRUE(connected) << "could not reach QEMU's monitor at " << monitorPath;

    EXPECT_EQ(changes(seen, kTransmission[0]), kTransmission) << "as sampled from outside";
    if (w.startUp >= 0) {
        const std::vector<int> fromStart = changes(seen, w.startUp);
        ASSERT_GE(fromStart.size(), 2u) << "start-up's value, then the transmission";
        EXPECT_EQ(fromStart[1], kTransmission[0]);
    }
    // The record ends with the stop's own 0 after the transmission's.
    EXPECT_EQ(changes(recordedValues(record, 888), 192), (std::vector<int>{192, 2, 3, 2, 0}));
}

// Killed or stopped with the key down: the guardian opens the lines (checked in the guest on the
// port's register itself). A parallel port's latch would hold them for ever; a serial port's
// kernel driver drops them on the last close, which a stop never reaches.
void endsOrStallsWithTheKeyDown(const std::string& how, const Wiring& w) {
    const fs::path work =
        fs::path(VADAZU_GUEST_WORK) / ("failsafe-" + how + "-" + std::to_string(w.port));
    fs::create_directories(work);
    const fs::path settings = work / "Paramet.ini";
    const fs::path record = work / "record.txt";
    fs::remove(record);
    {
        std::ofstream ini(settings);
        ini << "[Paramet]\r\nBrzina=20\r\nFrekvenc=700\r\n"
            << "[Uredjaji]\r\nLPT1=" << w.device << "\r\nTon=off\r\nZapis=" << record.string()
            << "\r\n";
    }
    Guest guest({VADAZU_RUN_GUEST, "--cache", VADAZU_GUEST_IMAGE, "--work", work.string(),
                 "--timeout", "120", "--", VADAZU_FAILSAFE_JOB, VADAZU_PROGRAM, settings.string(),
                 how, std::to_string(w.port)});
    ASSERT_TRUE(guest.started());
    const int status = guest.wait();
    if (status == 77)
        GTEST_SKIP() << "no guest image (see the message above)";
    ASSERT_EQ(status, 0) << "the lines were not released (the job's output is above)";
    // The release is in the record too, as its last line.
    const std::vector<int> values = recordedValues(record, 888);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 0);
}

TEST(GuestProgram, SigkillWithTheKeyDownOnTheParallelPortReleasesIt) {
    endsOrStallsWithTheKeyDown("kill", kWirings[0]);
}
TEST(GuestProgram, SigstopWithTheKeyDownOnTheParallelPortReleasesIt) {
    endsOrStallsWithTheKeyDown("stop", kWirings[0]);
}
TEST(GuestProgram, SigstopWithTheKeyDownOnTheSerialPortReleasesIt) {
    endsOrStallsWithTheKeyDown("stop", kWirings[1]);
}

TEST(GuestProgram, KeysEOnTheParallelPort) {
    keysE(kWirings[0]);
}
TEST(GuestProgram, KeysEOnTheSerialPort) {
    keysE(kWirings[1]);
}

// ---- QEMU's emulated FTDI adapter, its requests read from the pcap QEMU writes

struct UsbRequest {
    double seconds;  // the pcap's time stamp
    int request;     // bRequest of a vendor request to the device
    int value;       // wValue
};

constexpr int kFtdiSetModemCtrl = 1;
constexpr int kFtdiSetLatencyTimer = 9;

// The vendor control requests the host sent (usbmon's mmapped header, 64 bytes, before each).
std::vector<UsbRequest> ftdiRequests(const fs::path& pcap) {
    std::ifstream in(pcap, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::vector<UsbRequest> out;
    std::size_t at = 24;
    while (at + 16 <= bytes.size()) {
        const double seconds = u32(at) + u32(at + 4) / 1e6;
        const std::size_t length = u32(at + 8);
        const std::size_t packet = at + 16;
        if (packet + length > bytes.size())
            break;
        // Submission ('S') of a control transfer (2) with its setup packet present (flag 0).
        if (length >= 48 && bytes[packet + 8] == 'S' && bytes[packet + 9] == 2 &&
            bytes[packet + 14] == 0 && static_cast<unsigned char>(bytes[packet + 40]) == 0x40) {
            const auto b = [&](std::size_t i) {
                return static_cast<int>(static_cast<unsigned char>(bytes[packet + 40 + i]));
            };
            out.push_back({seconds, b(1), b(2) | (b(3) << 8)});
        }
        at = packet + length;
    }
    return out;
}

struct RecordLine {
    long long us;
    int address;
    int value;
};

std::vector<RecordLine> recordLines(const fs::path& record) {
    std::vector<RecordLine> lines;
    std::ifstream in(record);
    // A line may hold a fourth figure (how late the write was): the first three are read.
    for (std::string text; std::getline(in, text);) {
        RecordLine l{};
        if (std::istringstream(text) >> l.us >> l.address >> l.value)
            lines.push_back(l);
    }
    return lines;
}

// How many key-downs the record shows on LPT1.
int keyDowns(const fs::path& record) {
    int n = 0;
    bool down = false;
    for (const RecordLine& l : recordLines(record)) {
        if (l.address != 888)
            continue;
        if ((l.value & 1) && !down)
            ++n;
        down = (l.value & 1) != 0;
    }
    return n;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Clock = std::chrono::steady_clock;

// Until `done` holds, the guest ends, or `limit` passes; the time it took.
template <typename Done>
std::optional<Clock::duration> waitFor(Guest& guest, Clock::duration limit, Done done) {
    const auto start = Clock::now();
    while (Clock::now() - start < limit && guest.running()) {
        if (done())
            return Clock::now() - start;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// From the monitor's device_del to the release and the message in the shared folder. Most of it
// is the emulated guest's own hot-unplug, which took 211 ms once on a loaded host; a loss found
// only by a look once a second would fail most runs.
constexpr std::chrono::milliseconds kToldWithin{400};

// The adapter QEMU emulates (ftdi_sio in the guest) on a null chardev, whose contacts read
// closed; pcap= is its last option.
const std::string kAdapter = "usb-serial,id=ftdi,chardev=ftdi0,always-plugged=on,pcap=";

std::vector<std::string> usbGuest(const fs::path& work, const std::string& mode) {
    return {VADAZU_RUN_GUEST,
            "--cache",
            VADAZU_GUEST_IMAGE,
            "--work",
            work.string(),
            "--monitor",
            (work / "monitor.sock").string(),
            "--timeout",
            "170",
            "--qemu",
            "-device",
            "--qemu",
            "qemu-xhci,id=xhci",
            "--qemu",
            "-chardev",
            "--qemu",
            "null,id=ftdi0",
            "--qemu",
            "-device",
            "--qemu",
            kAdapter + (work / "ftdi.pcap").string(),
            "--",
            VADAZU_USB_JOB,
            VADAZU_PROGRAM,
            work.string(),
            mode};
}

bool reach(Monitor& monitor, Guest& guest, const std::string& path) {
    while (guest.running()) {
        if (monitor.connect(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

fs::path freshWork(const std::string& name) {
    const fs::path work = fs::path(VADAZU_GUEST_WORK) / name;
    fs::remove_all(work);
    fs::create_directories(work);
    // The program runs as another user in the guest and writes its record and messages here.
    fs::permissions(work, fs::perms::all);
    return work;
}

// "e" on serial:/dev/ttyUSB0, run as an unprivileged user: low latency asked for, one
// SET_MODEM_CTRL per edge (PTT, key, key up, PTT off) at the record's times. Unplugged mid-dash
// with the contacts closed (a null chardev reads them so): the record's release and the message
// within kToldWithin. Plugged in again: keyed again, as /dev/ttyUSB0, within 5 s (a try a second,
// after the guest's enumeration of the adapter, which an emulated guest on a loaded host makes
// take a few seconds).
TEST(GuestProgram, AnFtdiAdapterIsKeyedOneRequestPerEdgeLostMidDashAndKeyedAgain) {
    const fs::path work = freshWork("usb");
    const fs::path pcap = work / "ftdi.pcap";
    const fs::path record = work / "record.txt";
    const fs::path stderrFile = work / "stderr.txt";
    const std::string monitorPath = (work / "monitor.sock").string();
    Guest guest(usbGuest(work, "selected"));
    ASSERT_TRUE(guest.started());
    Monitor monitor;
    ASSERT_TRUE(reach(monitor, guest, monitorPath))
        << "could not reach QEMU's monitor at " << monitorPath;

    // The "t" the job sends after the "e": unplugged 100 ms into its dash (480 ms).
    const auto dash =
        waitFor(guest, std::chrono::seconds(150), [&] { return keyDowns(record) >= 2; });
    ASSERT_TRUE(dash) << "no dash to unplug in";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(monitor.command("device_del ftdi"));
    const std::size_t linesAtUnplug = recordLines(record).size();
    const auto released = waitFor(guest, std::chrono::seconds(10), [&] {
        const auto lines = recordLines(record);
        for (std::size_t i = linesAtUnplug; i < lines.size(); ++i) {
            if (lines[i].address == 888 && (lines[i].value & 1) == 0)
                return true;
        }
        return false;
    });
    const auto told = waitFor(guest, std::chrono::seconds(10), [&] {
        return fileText(stderrFile).find("stopped working") != std::string::npos;
    });
    ASSERT_TRUE(released) << "no release in the record";
    ASSERT_TRUE(told) << fileText(stderrFile);
    EXPECT_LE(*released, kToldWithin);
    EXPECT_LE(*told, kToldWithin);
    {
        const auto lines = recordLines(record);
        ASSERT_GT(lines.size(), linesAtUnplug);
        EXPECT_EQ(lines[linesAtUnplug].value, 2) << "the release keeps PTT as it was";
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(monitor.command("device_add " + kAdapter + (work / "ftdi-again.pcap").string()));
    const auto keyedAgain =
        waitFor(guest, std::chrono::seconds(20), [&] { return keyDowns(record) >= 3; });
    ASSERT_TRUE(keyedAgain) << fileText(stderrFile);
    EXPECT_LE(*keyedAgain, std::chrono::seconds(5));
    const int status = guest.wait();
    if (status == 77)
        GTEST_SKIP() << "no guest image (see the message above)";
    ASSERT_EQ(status, 0) << "the run in the guest failed (its output is above)";
    EXPECT_NE(fileText(stderrFile).find("LPT1: /dev/ttyUSB0 is back"), std::string::npos)
        << fileText(stderrFile);

    const std::vector<UsbRequest> requests = ftdiRequests(pcap);
    bool lowLatency = false;
    std::vector<UsbRequest> modem;
    for (const UsbRequest& r : requests) {
        if (r.request == kFtdiSetLatencyTimer && r.value == 1)
            lowLatency = true;
        if (r.request == kFtdiSetModemCtrl)
            modem.push_back(r);
    }
    EXPECT_TRUE(lowLatency) << "no SET_LATENCY_TIMER 1 from an unprivileged user";
    // The "e": one request per edge, each setting both lines (masks 0x0300).
    // (The kernel's own open raises both lines first: 0x0303 without PTT before it.)
    std::size_t key = 1;
    while (key < modem.size() && !(modem[key].value == 0x0303 && modem[key - 1].value == 0x0302))
        ++key;
    ASSERT_TRUE(key >= 1 && key + 2 < modem.size()) << "no key-down among " << modem.size();
    EXPECT_EQ(modem[key - 1].value, 0x0302) << "PTT on";
    EXPECT_EQ(modem[key + 1].value, 0x0302) << "key up";
    EXPECT_EQ(modem[key + 2].value, 0x0300) << "PTT off";
    // The key-down's length on the bus against the record's.
    long long recordDown = -1;
    long long recordUp = -1;
    for (const RecordLine& l : recordLines(record)) {
        if (l.address == 888 && l.value == 3 && recordDown < 0)
            recordDown = l.us;
        else if (l.address == 888 && recordDown >= 0 && recordUp < 0 && (l.value & 1) == 0)
            recordUp = l.us;
    }
    ASSERT_GT(recordUp, recordDown);
    const double onTheBus = modem[key + 1].seconds - modem[key].seconds;
    EXPECT_NEAR(onTheBus, static_cast<double>(recordUp - recordDown) / 1e6, 0.002);
}

// The adapter on LPT2 while LPT1 is selected: its loss is told within kToldWithin all the same, and
// since vadazu and its guardian let go of the old node, it comes back as /dev/ttyUSB0 and is
// taken again (the job in the guest checks both).
TEST(GuestProgram, AnFtdiAdapterOnAPortNotSelectedIsSeenLostAndComesBackUnderItsName) {
    const fs::path work = freshWork("usb-unselected");
    const fs::path stderrFile = work / "stderr.txt";
    const std::string monitorPath = (work / "monitor.sock").string();
    Guest guest(usbGuest(work, "unselected"));
    ASSERT_TRUE(guest.started());
    Monitor monitor;
    ASSERT_TRUE(reach(monitor, guest, monitorPath))
        << "could not reach QEMU's monitor at " << monitorPath;
    ASSERT_TRUE(waitFor(guest, std::chrono::seconds(150), [&] {
        return fs::exists(work / "phase");
    })) << fileText(stderrFile);
    ASSERT_TRUE(monitor.command("device_del ftdi"));
    const auto told = waitFor(guest, std::chrono::seconds(10), [&] {
        return fileText(stderrFile).find("stopped working") != std::string::npos;
    });
    ASSERT_TRUE(told) << fileText(stderrFile);
    EXPECT_LE(*told, kToldWithin);
    EXPECT_NE(fileText(stderrFile).find("LPT2 runs simulated"), std::string::npos)
        << fileText(stderrFile);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(monitor.command("device_add " + kAdapter + (work / "ftdi-again.pcap").string()));
    const int status = guest.wait();
    if (status == 77)
        GTEST_SKIP() << "no guest image (see the message above)";
    EXPECT_EQ(status, 0) << fileText(stderrFile);
}

}  // namespace

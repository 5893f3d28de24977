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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

}  // namespace

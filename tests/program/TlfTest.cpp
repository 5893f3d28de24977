// tlf, the contest logger, keys the program through its control port: tlf runs under tmux as
// an operator would use it, and the keying record shows what was keyed, and at which speed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

// Runs a shell command; its standard output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

// A UDP port on loopback that nothing uses now.
int freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// What the key line said, read back as text for a unit of `unitMs`: the test's own table.
std::string decode(const std::vector<RecordLine>& lines, double unitMs) {
    static const std::map<std::string, char> kLetters{
        {".-", 'A'},    {"-...", 'B'},  {"-.-.", 'C'},  {"-..", 'D'},   {".", 'E'},
        {"..-.", 'F'},  {"--.", 'G'},   {"....", 'H'},  {"..", 'I'},    {".---", 'J'},
        {"-.-", 'K'},   {".-..", 'L'},  {"--", 'M'},    {"-.", 'N'},    {"---", 'O'},
        {".--.", 'P'},  {"--.-", 'Q'},  {".-.", 'R'},   {"...", 'S'},   {"-", 'T'},
        {"..-", 'U'},   {"...-", 'V'},  {".--", 'W'},   {"-..-", 'X'},  {"-.--", 'Y'},
        {"--..", 'Z'},  {".----", '1'}, {"..---", '2'}, {"...--", '3'}, {"....-", '4'},
        {".....", '5'}, {"-....", '6'}, {"--...", '7'}, {"---..", '8'}, {"----.", '9'},
        {"-----", '0'}};
    std::string text, sign;
    long long down = -1, lastUp = -1;
    const auto flush = [&] {
        if (sign.empty())
            return;
        const auto it = kLetters.find(sign);
        text += it == kLetters.end() ? '#' : it->second;
        sign.clear();
    };
    for (const RecordLine& l : lines) {
        if ((l.value & 1) && down < 0) {
            if (lastUp >= 0) {
                const double gap = ms(l.us - lastUp) / unitMs;
                if (gap >= 2) {
                    flush();
                    if (gap >= 6)
                        text += ' ';
                }
            }
            down = l.us;
        } else if (!(l.value & 1) && down >= 0) {
            sign += ms(l.us - down) / unitMs < 2 ? '.' : '-';
            lastUp = l.us;
            down = -1;
        }
    }
    flush();
    return text;
}

// Key-down lengths in ms.
std::vector<double> elements(const std::vector<RecordLine>& lines) {
    std::vector<double> out;
    long long down = -1;
    for (const RecordLine& l : lines) {
        if ((l.value & 1) && down < 0)
            down = l.us;
        else if (!(l.value & 1) && down >= 0) {
            out.push_back(ms(l.us - down));
            down = -1;
        }
    }
    return out;
}

class TlfTest : public ProgramTest {
  protected:
    void TearDown() override {
        if (HasFailure())
            std::cerr << "--- tlf's screen\n" << screen();
        run(tmux() + " kill-server 2>/dev/null");
        ProgramTest::TearDown();
    }

    std::string tmux() const {
        return "tmux -f /dev/null -S '" + (dir_ / "tmux.sock").string() + "'";
    }
    std::string screen() const { return run(tmux() + " capture-pane -p -t tlf 2>/dev/null"); }
    void press(const std::string& keys) { run(tmux() + " send-keys -t tlf " + keys); }
    bool waitForScreen(const std::string& text, milliseconds timeout) {
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            if (screen().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(milliseconds(50));
        }
        return false;
    }
    // The lines from `from` to the end of the transmission after it (the transmitter off).
    std::vector<RecordLine> transmission(std::size_t from, milliseconds timeout) {
        std::vector<RecordLine> out;
        record_.waitUntil(
            [&](const std::vector<RecordLine>& l) {
                bool keyed = false;
                for (std::size_t i = from; i < l.size(); ++i) {
                    keyed = keyed || (l[i].value & 1);
                    if (keyed && l[i].value == 0) {
                        out.assign(l.begin() + static_cast<long>(from),
                                   l.begin() + static_cast<long>(i) + 1);
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return out;
    }
};

TEST_F(TlfTest, KeysTheProgramAtItsSpeedAndEscStopsIt) {
    const int port = freeUdpPort();
    LaunchOptions options{writeSettings(settings(140)), {}};
    options.controlPort = "127.0.0.1:" + std::to_string(port);
    ASSERT_NO_FATAL_FAILURE(start(options));

    std::filesystem::create_directories(dir_ / "tlf" / "rules");
    std::filesystem::create_directories(dir_ / "tlf" / "home");
    writeFile(dir_ / "tlf" / "logcfg.dat",
              "RULES=vadazu\nCALL=YU1TST\nNETKEYER\nNETKEYERHOST=127.0.0.1\nNETKEYERPORT=" +
                  std::to_string(port) + "\nCWSPEED=40\n");
    writeFile(dir_ / "tlf" / "rules" / "vadazu",
              "CONTEST=vadazu\nLOGFILE=vadazu.log\nCONTEST_MODE\nF1=CQ TEST %\nF3=@ 5NN\n");
    run(tmux() + " new-session -d -s tlf -x 100 -y 30 -c '" + (dir_ / "tlf").string() +
        "' \"env HOME='" + (dir_ / "tlf" / "home").string() + "' tlf -n -r\"");
    // Its start-up sequence, from ESC 0 on, has gone out by now.
    ASSERT_TRUE(waitForScreen("Press any key to continue!", milliseconds(15000)));
    press("Enter");
    ASSERT_TRUE(waitForScreen("S=40", milliseconds(5000)));

    // The CQ message at 40 WPM (30 ms): keying works after tlf's reset.
    std::size_t from = record_.lines().size();
    press("F1");
    std::vector<RecordLine> cq = transmission(from, milliseconds(15000));
    EXPECT_EQ(decode(cq, 30), "CQ TEST YU1TST");
    const std::vector<double> cqElements = elements(cq);
    ASSERT_FALSE(cqElements.empty());
    EXPECT_NEAR(*std::min_element(cqElements.begin(), cqElements.end()), 30, 3);
    EXPECT_NEAR(*std::max_element(cqElements.begin(), cqElements.end()), 90, 5);

    // Five steps up to 50 WPM (24 ms), then a callsign answered in run mode.
    for (int i = 0; i < 5; ++i)
        press("PPage");
    ASSERT_TRUE(waitForScreen("S=50", milliseconds(5000)));
    press("dl1abc");
    press("Enter");
    from = record_.lines().size();
    std::vector<RecordLine> exchange = transmission(from, milliseconds(15000));
    EXPECT_EQ(decode(exchange, 24), "DL1ABC 5NN");
    const std::vector<double> exchangeElements = elements(exchange);
    ASSERT_FALSE(exchangeElements.empty());
    EXPECT_NEAR(*std::min_element(exchangeElements.begin(), exchangeElements.end()), 24, 3);
    EXPECT_NEAR(*std::max_element(exchangeElements.begin(), exchangeElements.end()), 72, 5);

    // Esc in tlf while F1 goes out (after a QSO in run mode, tlf's F1 is the own call): tlf's
    // abort ends the element on the air, as cwdaemon's does, and nothing after it is sent.
    from = record_.lines().size();
    press("F1");
    ASSERT_TRUE(
        record_.waitUntil([&](const auto& l) { return l.size() > from && (l.back().value & 1); },
                          milliseconds(5000)));
    press("Escape");
    std::vector<RecordLine> stopped = transmission(from, milliseconds(5000));
    ASSERT_FALSE(stopped.empty()) << "the transmitter did not go off";
    // The first element of Y (-.--), or the first two if the abort came after the dash.
    const std::vector<double> stoppedElements = elements(stopped);
    ASSERT_FALSE(stoppedElements.empty());
    EXPECT_LE(stoppedElements.size(), 2u) << decode(stopped, 24);
    EXPECT_NEAR(stoppedElements[0], 72, 5);
    if (stoppedElements.size() > 1) {
        EXPECT_NEAR(stoppedElements[1], 24, 3);
    }

    press("':QUIT'");
    press("Enter");
    const auto until = Clock::now() + milliseconds(5000);
    while (Clock::now() < until &&
           !run(tmux() + " has-session -t tlf 2>/dev/null && echo up").empty())
        std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(run(tmux() + " has-session -t tlf 2>/dev/null && echo up").empty())
        << "tlf did not quit";
    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();
    EXPECT_TRUE(lastIs(record_.lines(), kLpt1, 0)) << record_.dump();
}

}  // namespace
}  // namespace vadazu::program_test

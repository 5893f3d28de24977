// The control port as the operator meets it: a port that another keyer holds is said once, and
// the program keys on without it; a flood at the port is said once and hurts nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/program/Fixture.h"

namespace vadazu::program_test {
namespace {

TEST_F(ProgramTest, AControlPortHeldByAnotherKeyerIsSaidOnceAndKeyingGoesOn) {
    // The other keyer.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    LaunchOptions options{writeSettings(settings(140)), "e"};
    options.controlPort = address;
    ASSERT_NO_FATAL_FAILURE(start(options));
    // 192, then "e": 2, 2, 3, 2, 0, 0.
    EXPECT_TRUE(record_.waitForMore(7, milliseconds(5000))) << record_.dump();
    EXPECT_NE(client_->waitForWindow("vadazu", milliseconds(3000)), 0u) << "no message box";
    EXPECT_EQ(client_->windows("vadazu").size(), 1u);

    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    ::close(holder);
    const std::string errors = program_->errors();
    const std::size_t at = errors.find(address);
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(address, at + 1), std::string::npos) << "said once: " << errors;
    EXPECT_NE(errors.find("Address already in use"), std::string::npos) << errors;
}

// A loopback port of the system's choosing, free as this returns.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void sendTo(int fd, std::uint16_t port, const std::string& d) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Escape requests from several senders, as fast as a loop sends them: the program keys a
// logger's text meanwhile, says the flood once, stays small, and ends with the lines open.
TEST_F(ProgramTest, AFloodAtTheControlPortIsSaidOnceAndHurtsNothing) {
    const std::uint16_t port = freePort();
    LaunchOptions options{writeSettings(settings(140)), std::nullopt};
    options.controlPort = "127.0.0.1:" + std::to_string(port);
    ASSERT_NO_FATAL_FAILURE(start(options));

    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back([&, i] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const std::string requests[] = {
                "\x1b"
                "2 20",
                "\x1b"
                "9",
                "\x1b"
                "h" +
                    std::to_string(i)};
            for (std::size_t n = 0; !stop.load(); ++n) {
                sendTo(fd, port, requests[n % 3]);
                if (n % 64 == 63)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::close(fd);
        });
    }
    // A logger at its own pace gets its text keyed through the flood.
    const int logger = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto keyedSince = [&](std::size_t from) {
        return record_.waitUntil(
            [&](const auto& l) {
                for (std::size_t i = from; i < l.size(); ++i) {
                    if (l[i].value & 1)
                        return true;
                }
                return false;
            },
            milliseconds(100));
    };
    bool keyed = false;
    const std::size_t from = record_.lines().size();
    for (int tries = 0; tries < 50 && !keyed; ++tries) {
        sendTo(logger, port, "e");
        keyed = keyedSince(from);
    }
    std::this_thread::sleep_for(milliseconds(2000));
    stop.store(true);
    for (auto& t : senders)
        t.join();
    ::close(logger);
    EXPECT_TRUE(keyed) << record_.dump();

    program_->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectCleanExit());
    record_.poll();
    ASSERT_FALSE(record_.lines().empty());
    EXPECT_EQ(record_.lines().back().value, 0) << record_.dump();
    const std::string errors = program_->errors();
    const std::size_t at = errors.find("requests are dropped");
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find("requests are dropped", at + 1), std::string::npos) << errors;
    const long peakKb = program_->peakMemoryKb();
    ASSERT_GT(peakKb, 0) << program_->output();
    RecordProperty("flood_peak_memory_kb", std::to_string(peakKb));
#ifndef VADAZU_PROGRAM_SANITIZED  // the sanitizers' own memory is not the program's
    EXPECT_LT(peakKb, 80 * 1024);
#endif
}

}  // namespace
}  // namespace vadazu::program_test

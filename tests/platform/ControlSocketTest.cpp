// The logger control port on loopback: what it hands on, from whom, and its replies.
#include "platform/ControlSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

namespace vadazu {
namespace {

using namespace std::chrono_literals;

// A logger's end: a UDP socket on a loopback address of its own.
class Client {
  public:
    explicit Client(const char* address) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~Client() { ::close(fd_); }
    void send(std::uint16_t port, const std::string& d) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(d.size()));
    }
    // The next datagram, or "" after 5 s.
    std::string receive() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return "";
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }

  private:
    int fd_ = -1;
};

// What the socket handed on, waited for with a bound.
struct Received {
    void add(std::string d, std::string c) {
        std::lock_guard lock(mutex);
        datagrams.emplace_back(std::move(d), std::move(c));
        cv.notify_all();
    }
    bool waitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return datagrams.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<std::string, std::string>> datagrams;
};

std::size_t handedOn(Received& got) {
    std::lock_guard lock(got.mutex);
    return got.datagrams.size();
}

TEST(ControlSocket, HandsOnDatagramsAndSendsRepliesToTheirSender) {
    Received got;
    std::string message;
    auto socket = ControlSocket::open(
        "127.0.0.1:0", "", [&](std::string d, std::string c) { got.add(d, c); }, message);
    ASSERT_TRUE(socket) << message;
    Client a("127.0.0.1");
    Client b("127.0.0.3");
    a.send(socket->port(), "cq^");
    b.send(socket->port(), std::string("\x1b"
                                       "2 24"));
    ASSERT_TRUE(got.waitFor(2));
    EXPECT_EQ(got.datagrams[0].first, "cq^");
    EXPECT_EQ(got.datagrams[1].first,
              "\x1b"
              "2 24");
    // Each reply reaches the client its request came from.
    socket->reply(got.datagrams[1].second, "to b\r\n");
    socket->reply(got.datagrams[0].second, "cq\r\n");
    EXPECT_EQ(a.receive(), "cq\r\n");
    EXPECT_EQ(b.receive(), "to b\r\n");
}

TEST(ControlSocket, ObeysOnlyTheAllowedSources) {
    Received got;
    std::string message;
    auto socket = ControlSocket::open(
        "127.0.0.1:0", "127.0.0.2, 10.0.0.9", [&](std::string d, std::string c) { got.add(d, c); },
        message);
    ASSERT_TRUE(socket) << message;
    Client stranger("127.0.0.1");
    Client allowed("127.0.0.2");
    stranger.send(socket->port(), "from a stranger");
    stranger.send(socket->port(),
                  "\x1b"
                  "4");
    allowed.send(socket->port(), "allowed");
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_EQ(got.datagrams.size(), 1u);
    EXPECT_EQ(got.datagrams[0].first, "allowed");
    EXPECT_EQ(socket->droppedSources(), 2u);
}

TEST(ControlSocket, AFloodOfTextIsBoundedAndEscapesStillPass) {
    Received got;
    std::string message;
    auto socket = ControlSocket::open(
        "127.0.0.1:0", "", [&](std::string d, std::string c) { got.add(d, c); }, message);
    ASSERT_TRUE(socket) << message;
    Client a("127.0.0.1");
    // Nothing is taken meanwhile, as when the keying thread is busy. Sent in steps that the
    // kernel's own queue holds, so what is bounded here is the socket's.
    const std::size_t sent = kMaxWaitingDatagrams + 20;
    for (std::size_t i = 0; i < sent; ++i) {
        a.send(socket->port(), "text");
        if (i % 16 == 15 || i + 1 == sent) {
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (handedOn(got) + socket->droppedFlood() < i + 1 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
        }
    }
    a.send(socket->port(),
           "\x1b"
           "4");
    ASSERT_TRUE(got.waitFor(kMaxWaitingDatagrams + 1))
        << got.datagrams.size() << " " << socket->droppedFlood();
    EXPECT_EQ(got.datagrams.back().first,
              "\x1b"
              "4");
    EXPECT_EQ(got.datagrams.size(), static_cast<std::size_t>(kMaxWaitingDatagrams) + 1);
    EXPECT_EQ(socket->droppedFlood(), 20u);
    for (std::size_t i = 0; i < got.datagrams.size(); ++i)
        socket->taken();
    a.send(socket->port(), "after");
    ASSERT_TRUE(got.waitFor(kMaxWaitingDatagrams + 2));
}

// Requests of every kind count against the port's work per second; beyond it they are dropped,
// said once, and an abort still passes.
TEST(ControlSocket, AFloodOfAnyRequestIsBoundedPerSecond) {
    for (const std::string& request : {std::string("\x1b"
                                                   "2 30"),
                                       std::string("\x1b"
                                                   "9"),
                                       std::string("text")}) {
        SCOPED_TRACE(request);
        Received got;
        std::vector<std::string> logs;
        std::mutex logMutex;
        std::string message;
        std::unique_ptr<ControlSocket> socket;
        // The keying thread takes each at once: what bounds them here is the rate alone.
        socket = ControlSocket::open(
            "127.0.0.1:0", "",
            [&](std::string d, std::string c) {
                socket->taken();
                got.add(d, c);
            },
            message,
            [&](const std::string& line) {
                std::lock_guard lock(logMutex);
                logs.push_back(line);
            });
        ASSERT_TRUE(socket) << message;
        Client a("127.0.0.1");
        const auto start = std::chrono::steady_clock::now();
        const std::size_t sent = 3 * kRequestBurst;
        for (std::size_t i = 0; i < sent; ++i) {
            a.send(socket->port(), request);
            if (i % 16 == 15 || i + 1 == sent) {
                const auto until = std::chrono::steady_clock::now() + 5s;
                while (handedOn(got) + socket->droppedFlood() < i + 1 &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(100us);
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(handedOn(got) + socket->droppedFlood(), sent);
        EXPECT_LE(
            static_cast<double>(handedOn(got)),
            kRequestBurst + kLightPerSecond + (kRequestsPerSecond + kLightPerSecond) * seconds + 1);
        EXPECT_GT(socket->droppedFlood(), 0u);
        // An abort gets through, on an allowance of its own.
        const std::size_t before = handedOn(got);
        a.send(socket->port(),
               "\x1b"
               "4");
        ASSERT_TRUE(got.waitFor(before + 1));
        {
            std::lock_guard lock(got.mutex);
            EXPECT_EQ(got.datagrams.back().first,
                      "\x1b"
                      "4");
        }
        std::lock_guard lock(logMutex);
        ASSERT_EQ(logs.size(), 1u) << "once per episode";
        EXPECT_NE(logs[0].find("requests are dropped"), std::string::npos);
    }
}

// A logger that sends as loggers do gets through while another sender floods the port.
TEST(ControlSocket, ALoggerAtWorkIsNotStarvedByAFlood) {
    Received got;
    std::string message;
    std::unique_ptr<ControlSocket> socket;
    socket = ControlSocket::open(
        "127.0.0.1:0", "",
        [&](std::string d, std::string c) {
            socket->taken();
            got.add(d, c);
        },
        message);
    ASSERT_TRUE(socket) << message;
    std::atomic<bool> stop{false};
    // Some 16 000 a second, 64 times the bound: a flood the port must drop, yet one that a
    // loaded machine's socket thread still reads, so the kernel's own drops do not count here.
    std::thread flood([&] {
        Client f("127.0.0.1");
        while (!stop.load()) {
            for (int i = 0; i < 16; ++i)
                f.send(socket->port(),
                       "\x1b"
                       "9");
            std::this_thread::sleep_for(1ms);
        }
    });
    Client logger("127.0.0.2");
    std::this_thread::sleep_for(100ms);
    const int sent = 40;
    for (int i = 0; i < sent; ++i) {
        logger.send(socket->port(), "cq" + std::to_string(i));
        std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_for(50ms);
    stop.store(true);
    flood.join();
    EXPECT_GT(socket->droppedFlood(), 0u) << "it was a flood";
    std::lock_guard lock(got.mutex);
    int fromLogger = 0;
    for (const auto& [d, c] : got.datagrams)
        fromLogger += d.rfind("cq", 0) == 0 ? 1 : 0;
    EXPECT_EQ(fromLogger, sent);
}

// The socket's thread waits at real-time priority where the system allows it, waits at normal
// priority through a flood, and at real-time priority again after a quiet second.
TEST(ControlSocket, WaitsRealTimeWhileItKeepsUpAndNotThroughAFlood) {
    bool allowed = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        allowed = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    Received got;
    std::string message;
    std::unique_ptr<ControlSocket> socket;
    socket = ControlSocket::open(
        "127.0.0.1:0", "",
        [&](std::string d, std::string c) {
            socket->taken();
            got.add(d, c);
        },
        message);
    ASSERT_TRUE(socket) << message;
    // It hands on at normal priority: looked at once it waits again.
    const auto becomes = [&](bool realtime) {
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (socket->realtime() != realtime && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return socket->realtime() == realtime;
    };
    Client a("127.0.0.1");
    a.send(socket->port(), "cq");
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_TRUE(becomes(allowed));
    if (!allowed)
        GTEST_SKIP() << "no right to real-time priority here";
    // In batches the port reads before the next, so that the kernel drops none of them.
    const std::size_t sent = 3 * kRequestBurst;
    for (std::size_t i = 0; i < sent; ++i) {
        a.send(socket->port(), "flood");
        if (i % 16 == 15) {
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (handedOn(got) + socket->droppedFlood() < i + 2 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(100us);
        }
    }
    ASSERT_GT(socket->droppedFlood(), 0u) << "it was a flood";
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(socket->realtime());
    std::this_thread::sleep_for(1100ms);
    const std::size_t before = handedOn(got);
    a.send(socket->port(), "de");
    ASSERT_TRUE(got.waitFor(before + 1));
    EXPECT_TRUE(becomes(true));
}

// The socket's thread waits on the CPU it is told to follow (the keying thread's), not where the
// sender runs.
TEST(ControlSocket, WaitsOnTheCpuItFollows) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    }
    if (cpus.size() < 2)
        GTEST_SKIP() << "one CPU";
    const int target = cpus.back();
    std::atomic<int> follow{target};
    std::mutex mutex;
    std::vector<int> from;
    Received got;
    std::string message;
    std::unique_ptr<ControlSocket> socket;
    socket = ControlSocket::open(
        "127.0.0.1:0", "",
        [&](std::string d, std::string c) {
            {
                std::lock_guard lock(mutex);
                from.push_back(::sched_getcpu());
            }
            socket->taken();
            got.add(d, c);
        },
        message);
    ASSERT_TRUE(socket) << message;
    socket->follow(follow);
    const int sent = 12;
    std::thread([&] {
        cpu_set_t elsewhere;
        CPU_ZERO(&elsewhere);
        CPU_SET(cpus.front(), &elsewhere);
        ::pthread_setaffinity_np(::pthread_self(), sizeof elsewhere, &elsewhere);
        Client a("127.0.0.1");
        for (int i = 0; i < sent; ++i) {
            a.send(socket->port(), "cq");
            ASSERT_TRUE(got.waitFor(static_cast<std::size_t>(i) + 1));
            std::this_thread::sleep_for(5ms);
        }
    }).join();
    std::lock_guard lock(mutex);
    ASSERT_EQ(from.size(), static_cast<std::size_t>(sent));
    // Moved there before its next wait; another thread may hold that CPU a moment.
    const auto there = std::count(from.begin() + 2, from.end(), target);
    EXPECT_GE(there, sent - 4) << "of " << sent - 2 << " on CPU " << target;
}

TEST(ControlSocket, RefusalsNameTheAddressAndTheReason) {
    std::string message;
    auto first = ControlSocket::open(
        "127.0.0.1:0", "", [](std::string, std::string) {}, message);
    ASSERT_TRUE(first) << message;
    const std::string taken = "127.0.0.1:" + std::to_string(first->port());
    struct Case {
        std::string listen;
        std::string allowed;
        std::string says;
    };
    const Case cases[] = {
        {taken, "", "Address already in use"},
        {"0.0.0.0:0", "", "MrezaDozvoljeni"},
        {"0.0.0.0:0", "10.0.0.1, nonsense", "\"nonsense\""},
        {"127.0.0.1", "", "not ADDRESS:PORT"},
        {"300.1.1.1:6789", "", "cannot be opened"},
        {"127.0.0.1:http", "", "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen);
        auto s = ControlSocket::open(
            c.listen, c.allowed, [](std::string, std::string) {}, message);
        EXPECT_FALSE(s);
        EXPECT_NE(message.find(c.listen), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    // A non-loopback address with its senders named opens.
    auto wide = ControlSocket::open(
        "0.0.0.0:0", "127.0.0.1", [](std::string, std::string) {}, message);
    EXPECT_TRUE(wide) << message;
}

}  // namespace
}  // namespace vadazu

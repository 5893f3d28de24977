// The control port as the operator meets it: a port that another keyer holds is said once, and
// the program keys on without it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
}  // namespace vadazu::program_test

#include "bench/BufferCost.h"

#include <ctime>
#include <memory>
#include <utility>

#include "engine/Keyer.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::bench {

namespace {

double cpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Sends `characters` characters of "paris " with the buffer refilled whenever it holds fewer
// than `fill` of them; returns CPU µs per character.
double perCharacter(std::size_t fill, std::size_t characters) {
    VirtualClock clock;
    Inbox inbox;
    PortBus bus(clock, std::make_shared<VirtualPaddle>());
    Tone tone(clock, nullptr);
    NullView view;
    Keyer keyer(clock, inbox, bus, tone, view);
    keyer.startUp();
    keyer.setSpeed(180);  // unit 20 ms: virtual time costs nothing
    const Text word = U"paris ";
    const auto refill = [&] {
        Text more;
        while (keyer.state().Text1Pri.size() + more.size() < fill)
            more += word;
        keyer.PastePrepared(std::move(more));
    };
    refill();
    keyer.loop().run(10'000);  // the first character's start-up out of the figure
    const std::size_t before = keyer.state().Text1Pri.size();
    const double t0 = cpuUs();
    std::size_t sent = 0;
    std::size_t left = before;
    while (sent < characters) {
        keyer.loop().run(clock.nowUs() + 100'000);
        const std::size_t now = keyer.state().Text1Pri.size();
        sent += left - now;
        if (now < fill / 2 || now < 10)
            refill();
        left = keyer.state().Text1Pri.size();
    }
    return (cpuUs() - t0) / static_cast<double>(sent);
}

}  // namespace

BufferCost measureBufferCost(std::size_t characters) {
    BufferCost c;
    c.shortUsPerChar = perCharacter(10, characters);
    c.windowUsPerChar = perCharacter(4'000, characters);
    c.longUsPerChar = perCharacter(1'000'000, characters);
    return c;
}

}  // namespace vadazu::bench

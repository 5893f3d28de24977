/*
 * Loads the cores with spinning threads that share one stop flag, raised by the destructor before
 * it joins them, and one deadline fixed in the constructor.
 */
#include "bench/CpuLoad.h"

#include <sched.h>

namespace vadazu::bench {

CpuLoad::CpuLoad(unsigned threads, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this, deadline] {
            volatile unsigned long sink = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                // Flag and clock are looked at once per 1,048,576 increments, so the time goes
                // into spinning, and a stop waits out the batch in hand.
                for (int k = 0; k < 1 << 20; ++k)
                    sink = sink + 1;
                if (std::chrono::steady_clock::now() >= deadline)
                    break;
            }
        });
    }
}

CpuLoad::~CpuLoad() {
    stop_.store(true);
    for (auto& t : threads_)
        t.join();
}

unsigned CpuLoad::cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace vadazu::bench

#pragma once
// Key edges as they happen, stamped with the monotonic clock. One writer (the keying or generator
// thread) appends into memory reserved beforehand, so recording costs no allocation and no I/O
// on the thread being measured; the reader looks only at what size() published.
#include <time.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace vadazu::bench {

inline std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct KeyEdge {
    std::int64_t ns = 0;
    bool down = false;
};

class EdgeLog {
  public:
    explicit EdgeLog(std::size_t capacity) : edges_(capacity) {}

    // Writer side. Edges past the capacity are counted, not stored.
    void add(std::int64_t ns, bool down) {
        const std::size_t n = size_.load(std::memory_order_relaxed);
        if (n < edges_.size()) {
            edges_[n] = {ns, down};
            size_.store(n + 1, std::memory_order_release);
        } else {
            dropped_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // Only while the writer is quiet (from the writer's own thread, or before it starts).
    void clear() {
        size_.store(0, std::memory_order_release);
        dropped_.store(0, std::memory_order_relaxed);
    }

    std::size_t size() const { return size_.load(std::memory_order_acquire); }
    std::size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    std::vector<KeyEdge> snapshot() const {
        return {edges_.begin(), edges_.begin() + static_cast<std::ptrdiff_t>(size())};
    }

  private:
    std::vector<KeyEdge> edges_;
    std::atomic<std::size_t> size_{0};
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace vadazu::bench

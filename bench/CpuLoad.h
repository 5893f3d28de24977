#pragma once
// Keeps every core busy with plain spinning threads at normal priority, for a bounded time: they
// stop when the object goes, or by themselves once `limit` has passed, whichever is first.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vadazu::bench {

class CpuLoad {
  public:
    CpuLoad(unsigned threads, std::chrono::seconds limit);
    ~CpuLoad();
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }
    // The cores this process may run on.
    static unsigned cores();

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace vadazu::bench

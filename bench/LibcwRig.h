#pragma once
// libcw's generator on its null audio output, keyed through its keying callback, which runs on the
// generator's own thread at the start of every tone. Same text, same unit, same clock as the
// engine. libcw keeps one generator per process, hence one rig at a time.
#include <atomic>
#include <chrono>
#include <string>

#include "bench/EdgeLog.h"
#include "bench/SendResult.h"
#include "bench/ThreadClock.h"
#include "engine/Text.h"

namespace vadazu::bench {

class LibcwRig {
  public:
    LibcwRig();
    ~LibcwRig();
    LibcwRig(const LibcwRig&) = delete;
    LibcwRig& operator=(const LibcwRig&) = delete;

    // Empty when the generator runs; otherwise why not.
    const std::string& error() const { return error_; }
    static std::string version();

    // libcw's speed limit is 60 WPM: faster units are queued as tones of libcw's own lengths.
    static bool bySpeed(int unitMs);
    SendResult send(const Text& text, int unitMs, std::chrono::seconds timeout);
    // A key line that takes this long to change: the keying callback sleeps it after each edge,
    // as a slow serial adapter's write would take it.
    void setEdgeCostUs(int us) { edgeCostUs_.store(us); }

    const ThreadId& generatorThread() const { return generatorThread_; }

  private:
    static void onKey(void* self, int state);
    void edge(int state);
    bool enqueue(const Text& text, int unitMs);
    void waitForEdges(std::size_t count, std::chrono::seconds timeout, SendResult& r);

    std::string error_;
    bool open_ = false;
    EdgeLog log_;
    bool keyDown_ = false;
    std::atomic<bool> threadKnown_{false};
    std::atomic<int> edgeCostUs_{0};
    ThreadId generatorThread_;
};

}  // namespace vadazu::bench

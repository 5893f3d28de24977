#pragma once
#include <string>
#include <vector>

#include "bench/EdgeLog.h"

namespace vadazu::bench {

// One text sent at one unit by one keyer.
struct SendResult {
    std::vector<KeyEdge> edges;
    double wallSeconds = 0;
    double cpuSeconds = 0;  // of the thread that times the key line
    std::string problem;    // not empty when the run did not finish
    double cpuPercent() const { return wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0; }
};

}  // namespace vadazu::bench

#pragma once
// Start-up time and peak memory of the program on Qt's offscreen platform: from just before the
// process is created to the line it prints when its window is first exposed, and the peak
// resident size the kernel reports when it exits.
#include <string>
#include <vector>

namespace vadazu::bench {

struct StartupResult {
    std::string skipped;          // why nothing was measured; empty when it ran
    std::vector<double> shownMs;  // per run
    std::vector<double> peakMb;   // per run, from the kernel's accounting of the child
    std::string note;             // what the program said about itself, if anything odd
};

StartupResult measureStartup(const std::string& program, int runs);

}  // namespace vadazu::bench

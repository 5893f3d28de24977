#pragma once
// What the whole program costs from outside: started as an operator starts it (window shown on
// the offscreen platform, simulated ports, no side tone), then left idle, then sending a
// logger's text at two speeds. Every thread of the process and of its guardian is counted.
#include <string>
#include <vector>

namespace vadazu::bench {

// One thread of the program or of its guardian over the interval.
struct ThreadCost {
    std::string name;  // its comm; the guardian's threads as "guardian: " and its comm
    double cpuUsPerS = 0;
    double wakeupsPerS = 0;
};

struct ProcessCost {
    double seconds = 0;
    double cpuUsPerS = 0;    // CPU time of all threads per second of wall time
    double wakeupsPerS = 0;  // context switches of all threads (voluntary and not) per second
    // The same for the guardian process alone (included above).
    double guardianCpuUsPerS = 0;
    double guardianWakeupsPerS = 0;
    // Per thread (schedstat's time on the CPU, the status file's switches), the costliest first;
    // threads of one name are summed.
    std::vector<ThreadCost> threads;
};

struct SendingCost {
    int unitMs = 0;
    ProcessCost cost;
};

struct ProgramCostResult {
    std::string skipped;  // why nothing was measured; empty when it ran
    ProcessCost idle;
    std::vector<SendingCost> sending;
    int threads = 0;  // of the program, when idle
};

// The cost of a running process (and its children) over the next `seconds`.
ProcessCost measureProcess(int pid, double seconds);

ProgramCostResult measureProgramCost(const std::string& program, double idleSeconds,
                                     const std::vector<int>& unitsMs, double sendSeconds);

// A loopback UDP port that was free a moment ago, for a program's control port.
int freeUdpPort();
// One datagram to that port on loopback.
void sendTo(int port, const std::string& datagram);

}  // namespace vadazu::bench

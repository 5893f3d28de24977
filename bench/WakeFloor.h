#pragma once
// How late this machine wakes a thread prepared like the keying thread (same timer slack, same
// priority request) with nothing else to do, and what each wake-up costs: the floor under any
// keyer's edge error and idle CPU. Once with the kernel's absolute sleep, once through the
// engine's own wait (the inbox's condition variable).
#include <string>
#include <vector>

#include "bench/Stats.h"

namespace vadazu::bench {

struct WakeFloorRow {
    std::string how;
    int sleepUs = 0;
    Summary lateUs;
    double cpuUsPerWake = 0;
};

std::vector<WakeFloorRow> measureWakeFloor(bool tryRealtime);

}  // namespace vadazu::bench

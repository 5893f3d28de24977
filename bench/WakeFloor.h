#pragma once
// How late this machine wakes a thread prepared like the keying thread (same timer slack, same
// priority request) with nothing else to do, and what each wake-up costs: the floor under any
// keyer's edge error and idle CPU. With the kernel's absolute sleep, through the engine's plain
// wait (the inbox's condition variable, as for the idle ticks) and through its wait for a key
// edge (that wait, then a spin for the last stretch).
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

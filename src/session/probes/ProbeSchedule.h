#pragma once

namespace tolvex {

// Which periodic probes a monitor tick starts: the network every second tick,
// CPU, memory and disks every third, the top processes every fourth (a period
// of 12 ticks; tick 0 starts all five).
struct ProbeSchedule {
    bool network = false;
    bool cpuMemoryDisk = false;
    bool topProcesses = false;

    static ProbeSchedule at(int tick) { return {tick % 2 == 0, tick % 3 == 0, tick % 4 == 0}; }
    bool operator==(const ProbeSchedule &) const = default;
};

} // namespace tolvex

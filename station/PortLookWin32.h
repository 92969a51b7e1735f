// Windows: what the station's watcher makes of one look at the machine's ports, for every slot at
// once: the device to open, and how often it was seen to go away. Plain logic over a scan
// (PortScanWin32.h), so that the tests drive it with ports of their own.
#pragma once

#include "station/PortScanWin32.h"

#include <cstdint>
#include <string>
#include <vector>

// The COM name `port` (a slot's port string) stands for among `present`: by the port's location
// path, its instance id (or an ancestor's), or its COM name; empty when none is there.
std::string DeviceAmong(const std::string& port, const std::vector<TPresentPort>& present, TPortScan& scan);

class TPortLook {
public:
    // `scan` outlives the look.
    TPortLook(std::vector<std::string> ports, TPortScan& scan);

    // One enumeration for every slot. A slot whose device changed or went since the last look
    // counts a removal.
    void Look();
    std::string Device(size_t index) const { return devices_[index]; }
    uint64_t Removals(size_t index) const { return removals_[index]; }

private:
    std::vector<std::string> ports_;
    TPortScan& scan_;
    std::vector<std::string> devices_;
    std::vector<uint64_t> removals_;
};

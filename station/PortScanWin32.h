// Windows: what the station's watcher sees of the machine's ports on one look, and where it comes
// from: Plug and Play (SystemPortScan) or, in the tests, a script, since wine cannot add a COM port
// while a program runs. Not for use outside station/ and its tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

// A device node's names a slot may be bound to.
struct TDeviceNode {
    std::string InstanceId;                   // USB\VID_0403&PID_6001\A700ABCD
    std::vector<std::string> LocationPaths;   // PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)
};

// A COM port Plug and Play reports present, with its node and the nodes above it as far as a slot
// may name them: the port's node, its USB interface, its USB device.
struct TPresentPort {
    std::string Name;   // COM7, upper case
    std::vector<TDeviceNode> Lineage;
};

class TPortScan {
public:
    virtual ~TPortScan() = default;
    virtual std::vector<TPresentPort> PresentPorts() = 0;
    // Whether the object manager knows the COM name (upper case, without \\.\): Plug and Play's
    // ports, and also names that other drivers (and wine's dosdevices) make.
    virtual bool NameExists(const std::string& name) = 0;
};

// The scan of this machine: SetupAPI's present ports and the configuration manager's nodes.
std::unique_ptr<TPortScan> SystemPortScan();

// Windows names where a device sits by its location path, one string per way of getting there:
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)" (the PCI bus down the hubs' ports) and often an
// ACPI one besides. A slot bound by it ("usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)") keeps
// its socket whatever COM number the adapter gets and whatever its serial number says.
//
// Plain text work over the device tree as the configuration manager reports it, so that it runs
// (and is tested) on every system; reading the tree is UsbSocketWin32.cpp's.
#pragma once

#include "serial/UsbSocket.h"

#include <string>
#include <vector>

// One node of the device tree.
struct TDeviceRow {
    std::string InstanceId;                   // USB\VID_0403&PID_6001\A700ABCD
    std::string Parent;                       // the parent's instance id; empty at the top
    std::vector<std::string> LocationPaths;   // as the node reports them, in its order
    std::string PortName;                     // COM7 for a serial port's node, else empty
};

// `text` as a location path in the form compared and written: blanks around it and a leading
// "usb:" taken off, upper case; empty when it is none ("NAME(ARG)" steps joined by '#').
std::string NormalLocationPath(const std::string& text);

// A string list value as the system stores it (each string ended by a NUL, the list by an empty
// string; a missing last NUL tolerated), split.
std::vector<std::string> SplitStringList(const std::string& stored);

// The path among a node's `paths` that names its USB place: the PCI-rooted one that goes through a
// USB port, else any that does; normalised. Empty when none goes through a USB port.
std::string UsbLocationPathOf(const std::vector<std::string>& paths);

// Every serial port of the tree on a USB device, each with the socket it sits in, in the order of
// `rows`. The socket is that of the nearest node at or above the port that has a USB place: a
// driver's own node below the device (FTDIBUS\...\0000 under USB\VID_0403...) has none, so its
// parent's is taken. An interface of a composite adapter ("...#USBMI(0)") names its adapter
// alone when no other port sits on that adapter. Device is the COM name, Node the adapter's
// location path, Interface the USBMI number where the port is an interface's.
std::vector<TUsbTty> ComSocketsIn(const std::vector<TDeviceRow>& rows);

// Linux: where a USB serial device sits in the USB tree, by the kernel's own names of the port
// chain ("1-1.4.2": bus 1, root port 1, hub port 4, hub port 2), read from sysfs. A slot bound
// this way ("usb:1-1.4.2") needs no udev link, and a USB 3 hub's two halves of one socket (its
// USB 2 hub and its SuperSpeed hub, each with a name of its own) are one socket: the kernel links
// the twin ports ("peer"), and the USB 2 half's name is the one a socket goes by.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Where the lookups read; tests point them at a tree of their own.
struct TUsbRoots {
    std::string Sys = "/sys";
    std::string Devices = "/dev";
};

// A tty of a USB adapter, as it sits now.
struct TUsbTty {
    std::string Device;      // /dev/ttyUSB0
    std::string Node;        // the adapter's place as the kernel names it: "1-1.4.2"
    std::string Interface;   // the tty's interface of the adapter: "1.0"
    std::string Socket;      // the name a slot binds it by: "usb:1-1.4.2", with ":1.0" where the adapter has
                             // several ttys; the USB 2 half's name under a USB 3 hub
    std::string Serial;      // the adapter's serial number, else empty
    std::string UsbId;       // "0403:6001"
};

constexpr const char* UsbSocketPrefix = "usb:";

// A place: the adapter's node ("1-1.4.2") and the interface ("1.0"; empty: not said).
struct TUsbPlace {
    std::string Node;
    std::string Interface;
};
// "1-1.4.2": a bus number, then port numbers joined by dots.
bool IsUsbNodeName(const std::string& text);
// "1.0": a configuration and an interface number.
bool IsUsbInterfaceName(const std::string& text);
// The hub a node hangs on ("1-1.4" for "1-1.4.2", "usb1" for "1-1") and its port number there.
std::pair<std::string, std::string> UsbHubAndPort(const std::string& node);
// The place `port` ("usb:1-1.4.2:1.0") names, split.
TUsbPlace UsbPlaceOf(const std::string& port);

// Whether `port` names a socket by its USB place ("usb:" first).
bool IsUsbSocketName(const std::string& port);
// Whether the rest is a well formed place: "B-P[.P...]" with an optional ":C.I", all numbers; on
// Windows a location path ("usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)", serial/LocationPath.h).
bool IsWellFormedUsbSocket(const std::string& port);
// What a well formed place looks like here, with an example: for a refusal's text.
std::string UsbSocketForm();

// The system's own, from here on: sysfs on Linux (roots as given), the configuration manager on
// Windows (roots unused; a place is a location path there, serial/LocationPath.h).

// Every tty on a USB adapter now, in the order of their places.
std::vector<TUsbTty> UsbTtysIn(const TUsbRoots& roots);

// Linux only (Windows finds a slot's port by its location path in station/SlotPortWin32.cpp):
// the name `port` ("usb:...") goes by: a SuperSpeed half's place turned into its USB 2 twin's
// where the hub says which that is; as written otherwise (no such hub now, no twin).
std::string UsbSocketKey(const TUsbRoots& roots, const std::string& port);

// Linux only: the device of the tty at socket `port` now; empty when none is there. A socket
// written without an interface takes an adapter's first tty.
std::string UsbSocketDevice(const TUsbRoots& roots, const std::string& port);

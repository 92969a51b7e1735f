// A USB socket switched off and on again, for an adapter that dropped off the bus and stays away
// (hung, or knocked off by a static discharge): what a person would do by pulling and plugging it.
// In this order of preference: the hub's port power as the kernel switches it (the port's
// `disable` attribute); the hub's port power by the hub class request ClearPortFeature /
// SetPortFeature(PORT_POWER) on the hub's device node, as uhubctl does, when the hub's descriptor
// says it switches power; the adapter's `authorized` attribute (its driver let go and bound again)
// where the hub cannot switch power and the adapter is still on the bus. Linux only; on Windows
// nothing is switched and the reason says so.
#pragma once

#include "serial/UsbSocket.h"

#include <functional>
#include <string>

enum class TPortPowerMethod {
    None,         // nothing can be switched: Reason says why
    HubPort,      // Target: the hub port's `disable` file ("1" off, "0" on)
    HubRequest,   // Target: the hub's /dev/bus/usb/BBB/DDD; Port its port number
    Authorized,   // Target: the adapter's `authorized` file ("0" off, "1" on)
};

struct TPortPowerPlan {
    TPortPowerMethod Method = TPortPowerMethod::None;
    std::string Node;       // the socket's place: "1-1.4.2"
    std::string Target;     // what is written to
    int Port = 0;           // the socket's port number on its hub
    std::string Fallback;   // HubRequest: the adapter's `authorized` file when the hub turns out not to switch
    std::string Reason;     // None: why not
};

// "питание порта хаба", "запрос хабу", "authorized": the method in the tile's and record's words.
const char* PortPowerMethodText(TPortPowerMethod method);
// "hub-port", "hub-request", "authorized", "none": for the record.
const char* PortPowerMethodKey(TPortPowerMethod method);

// The place ("1-1.4.2") of the USB adapter behind `port`: a "usb:" socket's own, or that of the tty
// `port` (a path, a link to it allowed) is now; empty when it is on no USB adapter.
std::string UsbNodeOf(const TUsbRoots& roots, const std::string& port);

// How the socket at `node` may be switched off and on, as the tree is now.
TPortPowerPlan PortPowerPlan(const TUsbRoots& roots, const std::string& node);

struct TPortPowerResult {
    TPortPowerMethod Method = TPortPowerMethod::None;   // the one used; None when nothing was switched
    std::string Problem;                                 // empty when switched off and on again
};
// Carries `plan` out: off, `whileOff` (the pause), on.
TPortPowerResult CyclePortPower(const TPortPowerPlan& plan, const std::function<void()>& whileOff);

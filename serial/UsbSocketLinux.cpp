// Linux: the USB places of serial devices from sysfs, without opening any device.
#include "serial/UsbSocket.h"

#include "serial/PortList.h"
#include "serial/SysfsLine.h"
#include "util/NaturalOrder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {
// How many folders FindPlace climbs from a tty's device folder looking for its interface folder.
constexpr int TtySearchDepth = 4;
// A hub whose sysfs speed, in Mb/s, is below this is taken as a USB 2 hub, and no twin is looked
// for.
constexpr long SuperSpeedMbps = 5000;

// The node on port `port` of hub `hub`: the inverse of UsbHubAndPort.
std::string NodeOn(const std::string& hub, const std::string& port)
{
    // NodeOn("usb1", "1") gives "1-1"; NodeOn("1-1.4", "2") gives "1-1.4.2".
    if (hub.rfind("usb", 0) == 0) return hub.substr(3) + "-" + port;
    return hub + "." + port;
}

// A SuperSpeed hub's port's twin on the USB 2 side, as the kernel links them; empty when none.
std::string UsbTwoTwin(const TUsbRoots& roots, const std::string& node)
{
    auto [hub, port] = UsbHubAndPort(node);
    std::error_code error;
    // A hub folder that cannot be resolved, or a speed that cannot be read (strtol of an empty
    // line gives 0), ends with no twin.
    fs::path hubDir = fs::canonical(fs::path(roots.Sys) / "bus/usb/devices" / hub, error);
    if (error || std::strtol(SysfsLine(hubDir / "speed").c_str(), nullptr, 10) < SuperSpeedMbps) return {};
    std::string portName = hub + "-port" + port;
    // Only the hub's interface folders (names with a colon) hold the port folders "<hub>-port<n>",
    // and the first with a peer link decides: hub "2-1", port "3" looks for "2-1-port3/peer", and
    // a peer named "1-1-port3" becomes node "1-1.3".
    for (fs::directory_iterator it(hubDir, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().find(':') == std::string::npos) continue;
        std::error_code missing;
        fs::path peer = fs::canonical(it->path() / portName / "peer", missing);
        if (missing) continue;
        std::string peerName = peer.filename().string();
        size_t at = peerName.rfind("-port");
        // A peer name without "-port" ends the search empty instead of trying the remaining
        // folders.
        if (at == std::string::npos) return {};
        return NodeOn(peerName.substr(0, at), peerName.substr(at + 5));
    }
    return {};
}

std::string NodeKey(const TUsbRoots& roots, const std::string& node)
{
    // The USB 2 twin's name when the hub gives one, else the node as given, so USB 2 nodes map to
    // themselves.
    std::string twin = UsbTwoTwin(roots, node);
    return twin.empty() ? node : twin;
}

// The adapter's place of a tty whose device is `device` (canonical): the interface folder
// "<node>:<c>.<i>" below the adapter's folder "<node>".
bool FindPlace(fs::path dir, TUsbPlace& place, fs::path& adapter)
{
    // Climbs at most TtySearchDepth levels, stopping at the root; a folder counts only when it
    // reads "<node>:<c>.<i>" with both halves well formed and its parent is named exactly <node>,
    // and that parent is the adapter folder holding serial, idVendor and idProduct.
    for (int depth = 0; depth < TtySearchDepth && dir.has_relative_path(); ++depth, dir = dir.parent_path()) {
        std::string name = dir.filename().string();
        size_t colon = name.find(':');
        if (colon == std::string::npos) continue;
        std::string node = name.substr(0, colon);
        if (!IsUsbNodeName(node) || !IsUsbInterfaceName(name.substr(colon + 1))) continue;
        if (dir.parent_path().filename() != node) continue;
        place = {node, name.substr(colon + 1)};
        adapter = dir.parent_path();
        return true;
    }
    return false;
}

bool PlaceLess(const TUsbTty& a, const TUsbTty& b)
{
    // Ties on node fall to interface, so an adapter's ttys stay together in interface order.
    if (a.Node != b.Node) return NaturalLess(a.Node, b.Node);
    return NaturalLess(a.Interface, b.Interface);
}
}   // namespace

std::vector<TUsbTty> UsbTtysIn(const TUsbRoots& roots)
{
    std::vector<TUsbTty> ttys;
    std::error_code error;
    fs::path ttyClass = fs::path(roots.Sys) / "class/tty";
    // Iterated with error codes: a node that vanishes meanwhile (an adapter pulled) must not throw.
    for (fs::directory_iterator it(ttyClass, error), end; !error && it != end; it.increment(error)) {
        std::error_code gone;
        // An entry without a device link is skipped, and so is one whose device does not lie below
        // a USB interface folder.
        fs::path device = fs::canonical(it->path() / "device", gone);
        TUsbPlace place;
        fs::path adapter;
        if (gone || !FindPlace(device, place, adapter)) continue;
        TUsbTty tty;
        tty.Device = (fs::path(roots.Devices) / it->path().filename()).string();
        // A tty with no device file under roots.Devices is skipped as well.
        if (!fs::exists(tty.Device, gone)) continue;
        tty.Node = place.Node;
        tty.Interface = place.Interface;
        tty.Serial = SysfsLine(adapter / "serial");
        tty.UsbId = SysfsLine(adapter / "idVendor") + ":" + SysfsLine(adapter / "idProduct");
        ttys.push_back(std::move(tty));
    }
    std::sort(ttys.begin(), ttys.end(), PlaceLess);
    // Counted per node: only an adapter with more than one tty gets ":<interface>" in its socket,
    // so a single-tty adapter is just "usb:1-1.4.2".
    std::map<std::string, int> perAdapter;
    for (const TUsbTty& tty : ttys) ++perAdapter[tty.Node];
    for (TUsbTty& tty : ttys) {
        // The node goes through NodeKey, so a tty below a USB 3 hub's SuperSpeed half is named by
        // its USB 2 twin.
        tty.Socket = UsbSocketPrefix + NodeKey(roots, tty.Node);
        if (perAdapter[tty.Node] > 1) tty.Socket += ":" + tty.Interface;
    }
    return ttys;
}

std::string UsbSocketKey(const TUsbRoots& roots, const std::string& port)
{
    // A malformed name comes back as written.
    if (!IsWellFormedUsbSocket(port)) return port;
    TUsbPlace place = UsbPlaceOf(port);
    std::string key = UsbSocketPrefix + NodeKey(roots, place.Node);
    // A written interface is kept unchanged after the mapped node.
    return place.Interface.empty() ? key : key + ":" + place.Interface;
}

std::string UsbSocketDevice(const TUsbRoots& roots, const std::string& port)
{
    if (!IsWellFormedUsbSocket(port)) return {};
    // Both sides are compared in mapped form: wanted goes through UsbSocketKey and each Socket was
    // built with NodeKey; with no interface wanted, the first tty of that node in sorted order,
    // its lowest interface, is taken.
    TUsbPlace wanted = UsbPlaceOf(UsbSocketKey(roots, port));
    for (const TUsbTty& tty : UsbTtysIn(roots)) {
        TUsbPlace here = UsbPlaceOf(tty.Socket);
        if (here.Node == wanted.Node && (wanted.Interface.empty() || tty.Interface == wanted.Interface))
            return tty.Device;
    }
    return {};
}

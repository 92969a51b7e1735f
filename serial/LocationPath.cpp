#include "serial/LocationPath.h"

#include "util/TextFormat.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {
constexpr int MaxLevelsUp = 4;   // port node, driver's node, interface, device
constexpr const char* InterfaceStep = "#USBMI(";

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") + 1 - start);
}

// "PCI(1400)": a name of letters and digits, an argument of letters, digits and '_'.
bool IsStep(const std::string& step)
{
    size_t open = step.find('(');
    if (open == 0 || open == std::string::npos || step.back() != ')') return false;
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    return std::all_of(step.begin(), step.begin() + open, word) &&
           std::all_of(step.begin() + open + 1, step.end() - 1, word);
}

bool ThroughUsbPort(const std::string& path) { return path.find("#USB(") != std::string::npos; }

// The adapter's path of an interface's ("...#USB(2)#USBMI(0)" → "...#USB(2)"); others as they are.
std::string AdapterPath(const std::string& path)
{
    size_t at = path.rfind(InterfaceStep);
    return at == std::string::npos ? path : path.substr(0, at);
}

// "0403:6001" from an instance id's "VID_0403&PID_6001"; empty when it has none.
std::string UsbIdOf(const std::string& instanceId)
{
    std::string id = Upper(instanceId);
    size_t vid = id.find("VID_"), pid = id.find("PID_");
    if (vid == std::string::npos || pid == std::string::npos) return {};
    return Lower(id.substr(vid + 4, 4) + ":" + id.substr(pid + 4, 4));
}

// The serial number a USB device's id ends in (USB\VID_0403&PID_6001\A700ABCD); empty for an
// interface's or for one the system made up where the device has none (it holds '&').
std::string SerialOf(const std::string& instanceId)
{
    std::string id = Upper(instanceId);
    if (id.rfind("USB\\", 0) != 0 || id.find("&MI_") != std::string::npos) return {};
    std::string last = instanceId.substr(instanceId.rfind('\\') + 1);
    return last.find('&') == std::string::npos ? last : std::string();
}

class TDeviceTree {
public:
    explicit TDeviceTree(const std::vector<TDeviceRow>& rows)
    {
        for (const TDeviceRow& row : rows) byId_.emplace(Upper(row.InstanceId), &row);
    }

    // The port's tty with its place; false when no node at or above it is on USB.
    bool Place(const TDeviceRow& port, TUsbTty& tty) const
    {
        const TDeviceRow* node = &port;
        for (int level = 0; node && level < MaxLevelsUp; ++level, node = Find(node->Parent)) {
            if (tty.UsbId.empty()) tty.UsbId = UsbIdOf(node->InstanceId);
            if (tty.Serial.empty()) tty.Serial = SerialOf(node->InstanceId);
            std::string path = UsbLocationPathOf(node->LocationPaths);
            if (path.empty()) continue;
            tty.Device = port.PortName;
            tty.Node = path;
            // The serial number is the device's: one level up from an interface.
            if (const TDeviceRow* up = Find(node->Parent); tty.Serial.empty() && up) tty.Serial = SerialOf(up->InstanceId);
            return true;
        }
        return false;
    }

private:
    const TDeviceRow* Find(const std::string& id) const
    {
        auto it = byId_.find(Upper(id));
        return id.empty() || it == byId_.end() ? nullptr : it->second;
    }
    std::map<std::string, const TDeviceRow*> byId_;
};
}   // namespace

std::string NormalLocationPath(const std::string& text)
{
    std::string path = Upper(Trimmed(text));
    if (path.rfind("USB:", 0) == 0) path = Trimmed(path.substr(4));
    if (path.empty()) return {};
    for (size_t start = 0;;) {
        size_t hash = path.find('#', start);
        if (!IsStep(path.substr(start, hash - start))) return {};
        if (hash == std::string::npos) return path;
        start = hash + 1;
    }
}

std::vector<std::string> SplitStringList(const std::string& stored)
{
    std::vector<std::string> list;
    for (size_t start = 0; start < stored.size();) {
        size_t end = stored.find('\0', start);
        if (end == start) break;   // the empty string that ends the list
        list.push_back(stored.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return list;
}

std::string UsbLocationPathOf(const std::vector<std::string>& paths)
{
    std::string any;
    for (const std::string& written : paths) {
        std::string path = NormalLocationPath(written);
        if (path.empty() || !ThroughUsbPort(path)) continue;
        if (path.rfind("PCIROOT(", 0) == 0) return path;
        if (any.empty()) any = path;
    }
    return any;
}

std::vector<TUsbTty> ComSocketsIn(const std::vector<TDeviceRow>& rows)
{
    TDeviceTree tree(rows);
    std::vector<TUsbTty> ttys;
    std::map<std::string, int> perAdapter;
    for (const TDeviceRow& row : rows) {
        TUsbTty tty;
        if (row.PortName.empty() || !tree.Place(row, tty)) continue;
        ++perAdapter[AdapterPath(tty.Node)];
        ttys.push_back(std::move(tty));
    }
    // Node becomes the adapter's path; the socket names the interface where the adapter has several.
    for (TUsbTty& tty : ttys) {
        std::string adapter = AdapterPath(tty.Node);
        std::string socket = perAdapter[adapter] == 1 ? adapter : tty.Node;
        if (size_t at = tty.Node.rfind(InterfaceStep); at != std::string::npos)
            tty.Interface = tty.Node.substr(at + 7, tty.Node.size() - at - 8);
        tty.Node = adapter;
        tty.Socket = UsbSocketPrefix + socket;
    }
    return ttys;
}

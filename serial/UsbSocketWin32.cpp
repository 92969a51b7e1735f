// Windows: the USB places of serial ports from the configuration manager: each present COM port's
// node and the nodes above it as rows of the device tree, made into sockets by LocationPath.h's
// rule. No device is opened.
#include "serial/UsbSocket.h"

#include "serial/LocationPath.h"
#include "serial/PnpPortsWin32.h"
#include "util/Win32Text.h"

#include <cwctype>
#include <set>

namespace {
constexpr int RowLevels = 4;   // the port's node, a driver's node, the USB interface, the USB device

std::string Upper(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return Utf8FromWide(text);
}

// The port's node and those above it, each once however many ports share it.
void AddRows(DEVINST node, const std::string& portName, std::vector<TDeviceRow>& rows, std::set<std::string>& seen)
{
    std::string name = portName;
    for (int level = 0; level < RowLevels; ++level) {
        std::string id = InstanceIdOf(node);
        DEVINST parent = 0;
        bool hasParent = CM_Get_Parent(&parent, node, 0) == CR_SUCCESS;
        std::string parentId = hasParent ? InstanceIdOf(parent) : std::string();
        if (id.empty() || !seen.insert(id + "|" + name).second) return;
        rows.push_back({id, parentId, LocationPathsOf(node), name});
        if (!hasParent) return;
        node = parent;
        name.clear();
    }
}
}   // namespace

std::vector<TUsbTty> UsbTtysIn(const TUsbRoots&)
{
    std::vector<TDeviceRow> rows;
    std::set<std::string> seen;
    ForEachPresentComPort([&](const std::wstring& name, HDEVINFO, SP_DEVINFO_DATA& device) {
        AddRows(device.DevInst, Upper(name), rows, seen);
    });
    return ComSocketsIn(rows);
}

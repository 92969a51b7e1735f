// Plug and Play's present ports (serial/'s walk) and, for each, its node and at most two nodes
// above it with their instance ids and location paths (read by serial/ too).
#include "station/PortScanWin32.h"

#include "serial/PnpPortsWin32.h"
#include "util/Win32Text.h"

#include <windows.h>

#include <cfgmgr32.h>

#include <cwctype>

namespace {
constexpr int AncestorLevels = 3;   // the port's node, its USB interface, its USB device

std::string UpperUtf8(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return Utf8FromWide(text);
}

std::vector<TDeviceNode> LineageOf(DEVINST node)
{
    std::vector<TDeviceNode> lineage;
    for (int level = 0; level < AncestorLevels; ++level) {
        lineage.push_back({InstanceIdOf(node), LocationPathsOf(node)});
        DEVINST parent = 0;
        if (level + 1 == AncestorLevels || CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
        node = parent;
    }
    return lineage;
}

class TSystemPortScan : public TPortScan {
public:
    std::vector<TPresentPort> PresentPorts() override
    {
        std::vector<TPresentPort> ports;
        ForEachPresentComPort([&](const std::wstring& name, HDEVINFO, SP_DEVINFO_DATA& device) {
            ports.push_back({UpperUtf8(name), LineageOf(device.DevInst)});
        });
        return ports;
    }

    bool NameExists(const std::string& name) override
    {
        wchar_t target[1024];
        return QueryDosDeviceW(WideFromUtf8(name).c_str(), target, 1024) != 0;
    }
};
}   // namespace

std::unique_ptr<TPortScan> SystemPortScan() { return std::make_unique<TSystemPortScan>(); }

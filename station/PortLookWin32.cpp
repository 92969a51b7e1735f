/*
 * Matches each slot's port string against one scan of present ports. DeviceAmong chooses the
 * comparison by binding: a COM name is checked with the scan's NameExists, an instance id against
 * every lineage node's id in upper case, and a location path against each node's normalised paths.
 * The first present port that matches gives its COM name. TPortLook keeps the last device per slot
 * and counts a removal whenever it changes.
 */
#include "station/PortLookWin32.h"

#include "serial/LocationPath.h"
#include "station/PortWatch.h"
#include "util/Win32Text.h"

#include <algorithm>
#include <cwctype>

namespace {
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

std::wstring UpperWide(const std::string& utf8) { return Upper(WideFromUtf8(utf8)); }

std::wstring PlainComName(const std::string& port)
{
    std::wstring name = UpperWide(port);
    if (name.rfind(L"\\\\.\\", 0) == 0) name = name.substr(4);
    return name;
}

bool NodeMatches(const TDeviceNode& node, TSlotBinding binding, const std::wstring& wanted)
{
    // An empty instance id never matches, whatever is wanted.
    if (binding == TSlotBinding::ById) return !node.InstanceId.empty() && UpperWide(node.InstanceId) == wanted;
    // Location paths compare normalised: "usb:" or not, any letter case.
    std::string path = Utf8FromWide(wanted);
    return std::any_of(node.LocationPaths.begin(), node.LocationPaths.end(),
                       [&](const std::string& own) { return NormalLocationPath(own) == path; });
}

bool PortMatches(const TPresentPort& port, TSlotBinding binding, const std::wstring& wanted)
{
    return std::any_of(port.Lineage.begin(), port.Lineage.end(),
                       [&](const TDeviceNode& node) { return NodeMatches(node, binding, wanted); });
}
}   // namespace

std::string DeviceAmong(const std::string& port, const std::vector<TPresentPort>& present, TPortScan& scan)
{
    TSlotBinding binding = BindingOf(port);
    if (binding == TSlotBinding::PortName) {
        std::string name = Utf8FromWide(PlainComName(port));
        return scan.NameExists(name) ? name : std::string();
    }
    std::wstring wanted =
        binding == TSlotBinding::Socket ? WideFromUtf8(NormalLocationPath(port)) : UpperWide(port);
    for (const TPresentPort& candidate : present)
        if (PortMatches(candidate, binding, wanted)) return candidate.Name;
    return {};
}

TPortLook::TPortLook(std::vector<std::string> ports, TPortScan& scan)
    : ports_(std::move(ports)), scan_(scan), devices_(ports_.size()), removals_(ports_.size(), 0)
{
}

void TPortLook::Look()
{
    std::vector<TPresentPort> present = scan_.PresentPorts();
    for (size_t i = 0; i < ports_.size(); ++i) {
        std::string device = DeviceAmong(ports_[i], present, scan_);
        // A slot first seen empty counts nothing, while COM7 then COM9, or COM7 then empty, each
        // count one removal.
        if (!devices_[i].empty() && device != devices_[i]) ++removals_[i];
        devices_[i] = device;
    }
}

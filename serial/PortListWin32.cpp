// Windows: the COM ports Plug and Play knows, with the USB details of an adapter, without opening a
// port (opening raises an attached board's modem lines). Whether another program holds a port
// cannot be known without opening it, so every port counts as free.
#include "serial/PortList.h"

#include "serial/PnpPortsWin32.h"
#include "util/NaturalOrder.h"
#include "util/Win32Text.h"

#include <windows.h>

// The property keys are defined here, not only declared.
#include <initguid.h>

#include <devpkey.h>
#include <setupapi.h>

#include <algorithm>
#include <cwctype>
#include <wchar.h>

namespace {
std::wstring InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    wchar_t id[512] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, 511, nullptr)) return {};
    return id;
}

std::wstring BusProductOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    wchar_t text[256] = {};
    DEVPROPTYPE type = 0;
    if (!SetupDiGetDevicePropertyW(set, &device, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                   reinterpret_cast<BYTE*>(text), sizeof text - sizeof(wchar_t), nullptr, 0) ||
        type != DEVPROP_TYPE_STRING)
        return {};
    return text;
}

// The four hex digits after `tag` ("VID_") in an instance id, lower case as on Linux.
std::string HexAfter(const std::wstring& id, const wchar_t* tag)
{
    size_t at = id.find(tag);
    if (at == std::wstring::npos || at + 4 + 4 > id.size()) return {};
    std::wstring digits = id.substr(at + 4, 4);
    if (!std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; })) return {};
    for (wchar_t& c : digits) c = static_cast<wchar_t>(std::towlower(c));
    return Utf8FromWide(digits);
}

// A USB device's instance id ends in its serial number ("USB\VID_0403&PID_6001\A700ABCD"), or in a
// made-up id with '&' when it has none; FTDI's own driver puts it after the product id
// ("FTDIBUS\VID_0403+PID_6001+A700ABCDA\0000").
std::string SerialOf(const std::wstring& id)
{
    std::wstring serial;
    if (id.rfind(L"USB\\", 0) == 0) {
        serial = id.substr(id.rfind(L'\\') + 1);
        if (serial.find(L'&') != std::wstring::npos) serial.clear();
    } else if (size_t plus = id.find(L'+', id.find(L"PID_")); plus != std::wstring::npos) {
        serial = id.substr(plus + 1, id.find(L'\\', plus) - plus - 1);
    }
    return Utf8FromWide(serial);
}

PortInfo DescribePort(HDEVINFO set, SP_DEVINFO_DATA& device, const std::wstring& name)
{
    PortInfo info;
    info.Path = Utf8FromWide(name);
    std::wstring id = InstanceIdOf(set, device);
    std::string vid = HexAfter(id, L"VID_"), pid = HexAfter(id, L"PID_");
    if (!vid.empty() && !pid.empty()) {
        info.UsbId = vid + ":" + pid;
        info.Serial = SerialOf(id);
        info.Product = Utf8FromWide(BusProductOf(set, device));
    }
    return info;
}
}   // namespace

std::vector<PortInfo> EnumeratePorts(bool /*findHolders*/)
{
    std::vector<PortInfo> ports;
    ForEachPresentComPort([&](const std::wstring& name, HDEVINFO set, SP_DEVINFO_DATA& device) {
        ports.push_back(DescribePort(set, device, name));
    });
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.Path, b.Path); });
    return ports;
}

std::string UsbSerialOf(const std::string& device)
{
    // "COM5" and "\\.\COM5" name the same port.
    std::wstring wide = WideFromUtf8(device);
    if (wide.rfind(L"\\\\.\\", 0) == 0) wide = wide.substr(4);
    std::string serial;
    ForEachPresentComPort([&](const std::wstring& name, HDEVINFO set, SP_DEVINFO_DATA& port) {
        if (serial.empty() && _wcsicmp(name.c_str(), wide.c_str()) == 0) serial = DescribePort(set, port, name).Serial;
    });
    return serial;
}

/*
 * Walks the present Ports-class devices through SetupAPI and reads each device's COM name from its
 * registry key. It also reads a device node's instance id and location paths through the
 * configuration manager. Any failure gives an empty result rather than an error.
 */
#include "serial/PnpPortsWin32.h"

#include "serial/LocationPath.h"
#include "util/Win32Text.h"

// The class GUIDs are defined here, not only declared.
#include <initguid.h>

#include <devguid.h>
#include <devpkey.h>

namespace {
std::wstring PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t value[256] = {};
    // One wchar_t is kept out of the size, so the zeroed buffer still ends in a NUL when the
    // stored value has none.
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : std::wstring();
}
}   // namespace

void ForEachPresentComPort(const TComPortVisit& visit)
{
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        std::wstring name = PortNameOf(set, device);
        // Only names starting with COM are visited. A port whose name cannot be read gets an empty
        // name and is skipped.
        if (name.rfind(L"COM", 0) == 0) visit(name, set, device);
    }
    // The set is destroyed after the walk, so the `set` and `device` handed to `visit` are valid
    // only during its call.
    SetupDiDestroyDeviceInfoList(set);
}

std::string InstanceIdOf(DEVINST node)
{
    wchar_t id[MAX_DEVICE_ID_LEN] = {};
    return CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? Utf8FromWide(id) : std::string();
}

std::vector<std::string> LocationPathsOf(DEVINST node)
{
    wchar_t paths[2048] = {};
    ULONG size = sizeof paths - 2 * sizeof(wchar_t);   // the list's two NULs stay, whatever is read
    DEVPROPTYPE type = 0;
    if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type, reinterpret_cast<BYTE*>(paths), &size,
                                 0) != CR_SUCCESS ||
        type != DEVPROP_TYPE_STRING_LIST)
        return {};
    std::string stored;
    // Rebuilds the list as NUL-ended UTF-8 strings for SplitStringList, stopping at the first
    // empty string.
    for (const wchar_t* path = paths; *path; path += wcslen(path) + 1) stored += Utf8FromWide(path) + '\0';
    return SplitStringList(stored);
}

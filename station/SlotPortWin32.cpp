// Windows: a slot's port is a COM name or a device's name, both of any letter case, or a location
// path with "usb:" before it or not.
#include "station/PortWatch.h"

#include "serial/LocationPath.h"
#include "util/Win32Text.h"

#include <cwctype>

std::string SlotPortName(const std::string& written, const std::string&) { return written; }

std::string SlotPortKey(const std::string& port)
{
    if (std::string path = NormalLocationPath(port); !path.empty()) return UsbSocketPrefix + path;
    std::wstring name = WideFromUtf8(port);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    if (name.rfind(L"\\\\.\\", 0) == 0) name.erase(0, 4);   // \\.\COM12 is COM12
    return Utf8FromWide(name);
}

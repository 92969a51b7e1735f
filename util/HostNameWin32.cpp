/*
 * Reads this machine's DNS host name from Windows and returns it as UTF-8.
 */
#include "util/HostName.h"

#include "util/Win32Text.h"

#include <windows.h>

std::string HostName()
{
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
    return Utf8FromWide(std::wstring_view(name, size));
}

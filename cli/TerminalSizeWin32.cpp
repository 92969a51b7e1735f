#include "cli/TerminalSize.h"

#include <io.h>
#include <windows.h>

int TerminalColumns(std::FILE* out)
{
    if (!out) return 0;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void WatchTerminalSize() {}

// A console sends no signal when resized: every look reads its width again.
bool TerminalResized() { return true; }

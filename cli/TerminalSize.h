// The width of the terminal the live screen draws on: read at its start and again after the
// terminal was resized (SIGWINCH; a Windows console is asked at every look).
#pragma once

#include <cstdio>

// Columns of the terminal behind `out`; 0 when it is no terminal or does not say.
int TerminalColumns(std::FILE* out);
// Starts noticing resizes; call once before the first TerminalResized.
void WatchTerminalSize();
// True once after each resize since the last call.
bool TerminalResized();

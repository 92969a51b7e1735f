#include "cli/TerminalSize.h"

#include <atomic>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
std::atomic<bool> resized{false};

void OnResize(int) { resized = true; }
}   // namespace

int TerminalColumns(std::FILE* out)
{
    winsize size{};
    if (!out || ioctl(fileno(out), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void WatchTerminalSize()
{
    struct sigaction action = {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    // A write under way goes on: a resize is no reason to cut the screen short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

bool TerminalResized() { return resized.exchange(false); }

// Linux: the processes' folder, /proc/PID/comm for a program's name and /proc/PID/fd for what it
// holds open. Another user's processes hide their open files unless this one runs as root.
#include "station/ProcessLook.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Only all-digit names are processes (PIDs), skipping entries like self; the empty check stops
// all_of passing an empty name.
bool IsProcess(const fs::directory_entry& entry)
{
    std::string name = entry.path().filename().string();
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c) != 0; });
}

// First line of comm; empty when the process ended before it could be read.
std::string ProgramOf(const fs::path& process)
{
    std::ifstream comm(process / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// An fd folder this process may not list (another user's, without root) gives false; an unreadable
// link reads as an empty path, matching no device.
bool HoldsOpen(const fs::path& process, const fs::path& device)
{
    std::error_code error;
    for (fs::directory_iterator fd(process / "fd", error), end; !error && fd != end; fd.increment(error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd->path(), unreadable) == device) return true;
    }
    return false;
}
}   // namespace

// Ends at the first listing error, keeping the names read so far.
std::vector<std::string> RunningPrograms(const std::string& proc)
{
    std::vector<std::string> programs;
    std::error_code error;
    for (fs::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error))
        if (IsProcess(*entry)) programs.push_back(ProgramOf(entry->path()));
    return programs;
}

std::vector<std::string> PortHolders(const std::string& device, const std::string& proc)
{
    std::error_code error;
    // fd links name the resolved node, so the device is resolved too; a missing device has no
    // holders.
    fs::path node = fs::canonical(device, error);   // the /dev/ttyUSB0 a by-path link names
    if (error) return {};
    // This process is skipped: the station may hold the port itself.
    const std::string self = std::to_string(getpid());
    std::vector<std::string> holders;
    for (fs::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error)) {
        if (!IsProcess(*entry) || entry->path().filename() == self || !HoldsOpen(entry->path(), node)) continue;
        holders.push_back(ProgramOf(entry->path()) + ", процесс " + entry->path().filename().string());
    }
    return holders;
}

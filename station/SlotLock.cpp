/*
 * Builds the pieces both lock implementations share: a fixed-length file name hashed from a port
 * key, the holder's text, and the reason reported when that text is met.
 */
#include "station/SlotLock.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

std::string SlotLockName(const std::string& key)
{
    uint64_t hash = 14695981039346656037ull;   // FNV-1a: short, stable across builds and systems
    for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    // %016llx zero-pads, so every name has the same length.
    std::snprintf(name, sizeof name, "flasher-slot-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
}

std::string SlotLockText(long process, const std::string& stationFile)
{
    return std::to_string(process) + "\n" + stationFile + "\n";
}

std::string SlotTakenReason(const std::string& text)
{
    std::istringstream lines(text);
    std::string process, file;
    std::getline(lines, process);
    std::getline(lines, file);
    // A holder that has not written yet gives the reason without a file or process.
    if (process.empty()) return "его уже обслуживает другая станция";
    return "его уже обслуживает другая станция: файл станции " + (file.empty() ? std::string("?") : file) +
           ", процесс " + process;
}

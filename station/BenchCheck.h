// The machine looked over before a shift (`flasher-cli doctor`): what gets in the way of the
// slots' ports and what to do about it. Each finding is one line: what was found, why it matters,
// what to do. The looks at the system are platform code (BenchCheckLinux.cpp; Windows has none of
// these services and says only what the station file's sockets are).
#pragma once

#include "serial/UsbSocket.h"
#include "station/StationFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TFindingLevel {
    Fine,       // checked, nothing to do
    Note,       // worth knowing, nothing breaks
    Warning,    // the shift runs, slower or with less said in the records
    Blocking,   // the shift cannot run as it should until it is dealt with
};

struct TFinding {
    std::string Check;   // what was looked at: "modemmanager", "brltty", "access", "latency", "serial",
                         // "hub-power", "socket"
    TFindingLevel Level = TFindingLevel::Fine;
    std::string What;
    std::string Why;    // empty when fine
    std::string ToDo;   // empty when nothing is to be done
};

// Who would open the ports, when not this process (tests; this process asks the system itself).
struct TPortUser {
    uint32_t User = 0;
    std::vector<uint32_t> Groups;
};

// Where the looks read; tests point them at a tree of their own.
struct TBenchRoots {
    TUsbRoots Usb;
    std::string Proc = "/proc";
    std::vector<std::string> RuleFolders = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                            "/lib/udev/rules.d"};
    std::optional<TPortUser> As;
};

// Everything the machine says now, and each socket of `file` (when given) present or not.
std::vector<TFinding> CheckBench(const TBenchRoots& roots, const TStationFile* file);

// The machine's own findings (services, access, adapters, hubs).
std::vector<TFinding> CheckMachine(const TBenchRoots& roots);
// Each slot's socket: present now (and as which device) or not; by-path names where udev made no
// such links. Platform code.
std::vector<TFinding> CheckSockets(const TBenchRoots& roots, const TStationFile& file);

// Whether any finding keeps a shift from running as it should.
bool BlocksShift(const std::vector<TFinding>& findings);

// "норма", "заметка", "внимание", "мешает"; "fine", "note", "warning", "blocking" for JSON.
const char* LevelText(TFindingLevel level);
const char* LevelKey(TFindingLevel level);
// The finding's line: what, why, what to do.
std::string FindingLine(const TFinding& finding);

// doctor: the machine looked over before a shift, a line per finding (what, why, what to do);
// exit 0 when nothing blocks a shift, 1 when something does.
#pragma once

#include "cli/CliOptions.h"
#include "station/BenchCheck.h"

struct TDoctorOptions {
    TGlobalOptions Global;
    std::string StationFile;   // also say each of its sockets; empty: none
};

void SetupDoctor(CLI::App& app, const TGlobalOptions& global);
// Prints the findings of `roots` and returns the exit status.
int RunDoctor(const TDoctorOptions& options, const TBenchRoots& roots);
// A finding's line with --json.
std::string FindingJson(const TFinding& finding);

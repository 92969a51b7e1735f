// flasher-cli station FILE: the production station on the command line (see station/Station.h);
// station --check FILE: the file checked and the slots present now.
#pragma once

#include "cli/CliOptions.h"

void SetupStation(CLI::App& app, const TGlobalOptions& global);
// Exit statuses besides the boards': 64 for a bad station file, 4 for a refused job file.
int RunStation(const TStationOptions& options);

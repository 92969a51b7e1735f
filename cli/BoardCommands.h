// program, ramtest, start and config: the main window's board workflows, each on a board link of
// its own on every --port, all boards at once.
#pragma once

#include "cli/CliOptions.h"

void SetupProgram(CLI::App& app, const TGlobalOptions& global);
TOutcome RunProgram(const TProgramOptions& options);

void SetupRamTest(CLI::App& app, const TGlobalOptions& global);
TOutcome RunRamTest(const TBoardOptions& options);

void SetupStart(CLI::App& app, const TGlobalOptions& global);
TOutcome RunStart(const TBoardOptions& options);

// Prints the configuration record in hex.
void SetupConfig(CLI::App& app, const TGlobalOptions& global);
TOutcome RunConfig(const TBoardOptions& options);

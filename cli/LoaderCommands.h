// loader list/write/erase/format/clock/dump: the loader window's buttons, each after the refresh
// the window makes when it opens, on a loader link of its own on --port.
#pragma once

#include "cli/CliOptions.h"

#include <cstdint>

// The `loader` command and its subcommands.
void SetupLoader(CLI::App& app, const TGlobalOptions& global);

void SetupLoaderList(CLI::App& loader, const TGlobalOptions& global);
TOutcome RunLoaderList(const TLoaderOptions& options);
void SetupLoaderWrite(CLI::App& loader, const TGlobalOptions& global);
TOutcome RunLoaderWrite(const TLoaderWriteOptions& options);
void SetupLoaderErase(CLI::App& loader, const TGlobalOptions& global);
TOutcome RunLoaderErase(const TLoaderEraseOptions& options);
void SetupLoaderFormat(CLI::App& loader, const TGlobalOptions& global);
TOutcome RunLoaderFormat(const TLoaderOptions& options);
void SetupLoaderClock(CLI::App& loader, const TGlobalOptions& global);
TOutcome RunLoaderClock(const TLoaderClockOptions& options);
void SetupLoaderDump(CLI::App& loader, const TGlobalOptions& global);
TOutcome RunLoaderDump(const TLoaderDumpOptions& options);

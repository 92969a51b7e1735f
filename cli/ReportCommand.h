// flasher-cli report LOG... --out FILE.html, or report --db [SERVICE] --out FILE.html: the yield
// report of station records (report/). With --json the figures as JSON lines too, one per row.
#pragma once

#include "cli/CliOptions.h"

void SetupReport(CLI::App& app, const TGlobalOptions& global);

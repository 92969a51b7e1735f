// flasher-cli report LOG... --out FILE.html, or report --db [SERVICE] --out FILE.html: the yield
// report of station records (report/). With --json the figures as JSON lines too, one per row.
#pragma once

#include "cli/CliOptions.h"
#include "report/ShiftReport.h"

#include <string>
#include <vector>

void SetupReport(CLI::App& app, const TGlobalOptions& global);
// The report's figures as --json prints them: {"figure":"slot","key":"A1","passed":5,...} per row,
// "shift" first, then slot, adapter, operator, batch, hour, first_pass, reason.
std::vector<std::string> ReportFigureLines(const TShiftReport& report);

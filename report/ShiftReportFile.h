// The report of run logs written to a file: what `flasher-cli report LOG...` and the station
// window's end of a shift do.
#pragma once

#include "report/ShiftReport.h"
#include "util/Problem.h"

#include <string>
#include <vector>

// Reads `logs` into `builder`; empty when all were read, otherwise why not ("PATH: reason").
TMaybeProblem ReadReportLogs(const std::vector<std::string>& logs, TReportBuilder& builder);
// The report's HTML written to `out` (replaced whole); empty when written, otherwise why not.
TMaybeProblem WriteReportFile(const TShiftReport& report, const std::string& source, const std::string& out);
// Where a shift's report goes beside its run log: "shift.jsonl" -> "shift.html".
std::string ReportPathBeside(const std::string& log);
// "журналы: a.jsonl, b.jsonl": what the report says it was made from.
std::string LogsSource(const std::vector<std::string>& logs);

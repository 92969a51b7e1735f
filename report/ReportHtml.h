// The yield report as one HTML file that needs nothing else: its style inline and its charts inline
// SVG (yield per slot with each slot's count, boards per hour, a Pareto of the failure reasons, the
// cycle time's spread per slot, the first-pass yield per batch) and tables of the same figures.
#pragma once

#include "report/ShiftReport.h"

#include <string>

// `source`: what the records were read from ("журнал shift.jsonl", "база flasher"), said under the title.
std::string ReportHtml(const TShiftReport& report, const std::string& source);

// Sends a label to its printer: raw over TCP (port 9100, as label printers take it) or to a CUPS
// queue through `lp -o raw`, both bounded in time. Platform code: Windows has neither here, and
// the station refuses [Label] there.
#pragma once

#include "station/LineDevices.h"
#include "util/Problem.h"

#include <string>

// False where labels cannot be printed (Windows).
bool LabelPrintingAvailable();

// How long a label may take to reach its printer, in seconds.
constexpr double LabelSendSeconds = 10;

// Empty when the printer took `label`; otherwise why not, in the system's words.
TMaybeProblem SendLabel(const TPrinterAddress& printer, const std::string& label);

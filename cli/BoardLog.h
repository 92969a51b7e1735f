// flasher-cli --log FILE: one JSON line per board and run (the usual fields), appended to the run
// log, each line whole or absent.
#pragma once

#include "cli/BoardOutput.h"
#include "util/RunLog.h"
#include "util/RunRecord.h"

#include <string>

// The outcome in the system's words, where the workflow showed none.
std::string OutcomeText(TOutcome outcome);

// One line for `port`'s run; a line the log did not take is said on stderr with the system's reason.
void AppendToLog(TRunLog& log, const TRunFacts& facts, const std::string& port, const TBoardResult& result);

// Running one board workflow on every --port: one link per port, each on its own thread, all in
// this process. One port without --json keeps the single board's terminal dialogue.
#pragma once

#include "board/BoardWorkflows.h"
#include "cli/BoardLog.h"
#include "cli/CliOptions.h"

#include <functional>

class TBoardLink;

using TBoardWorkflow = std::function<TOutcome(TBoardLink&, TUserDialogue&)>;

// Runs `workflow` (which does `work`) on each board of `o`, prints the results and
// appends them to the run log. The outcome is the first failing board's, in --port order, or Done;
// Stopped when an interrupt cut the work short.
TOutcome RunOnBoards(const TBoardOptions& o, const TRunFacts& facts, TBoardWork work, const TBoardWorkflow& workflow);

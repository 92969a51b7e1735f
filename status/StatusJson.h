// GET /api/status: the station now, as one JSON object: who it is and its job, the counters (and
// their words as the window has them), and each slot's state, step, gauge, tally, flag and last
// board.
#pragma once

#include "station/StationView.h"

#include <string>

struct TStatusIdentity {
    std::string Station;   // the name in its records
    std::string Job;       // the job's line, as the terminal's header says it
};

std::string StatusJson(const TStatusIdentity& identity, const TViewSnapshot& now);

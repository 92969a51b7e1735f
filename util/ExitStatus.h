// The exit statuses of flasher-cli (and of `flasher --station`): the one place a workflow's outcome
// becomes a number. A station board's record carries its number too, whichever front end ran it.
#pragma once

#include "util/Dialogue.h"

constexpr int ExitUsage = 64;
// A station's shift ended with board lines (or its summary) the run log never took, or with records
// the spool never took (kept in memory only, lost with the shift): whatever the boards did, their
// record is not whole. Which ones is said on stderr.
constexpr int ExitRecordsUnwritten = 7;
// The records' spool is held by another program (a shift, or --flush): nothing was done with it,
// nothing programmed; the holder is said on stderr.
constexpr int ExitSpoolHeld = 8;

constexpr int ExitStatus(TOutcome outcome)
{
    switch (outcome) {
    case TOutcome::Done: return 0;
    case TOutcome::LinkLost: return 1;
    case TOutcome::BoardBad: return 2;
    case TOutcome::PortFailed: return 3;
    case TOutcome::FileRefused: return 4;
    case TOutcome::Declined: return 5;
    case TOutcome::Refused: return 1;
    case TOutcome::NothingStored: return 6;
    case TOutcome::Stopped: return 130;   // 128 + SIGINT, as shells report it
    }
    return 1;
}

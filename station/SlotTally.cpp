#include "station/SlotTally.h"

TSlotTally TallyBoard(TSlotTally tally, TOutcome outcome, int32_t flagAfter)
{
    if (outcome == TOutcome::Stopped) return tally;
    if (outcome == TOutcome::Done) {
        ++tally.Passed;
        tally.FailedInRow = 0;
        tally.Flagged = false;
        return tally;
    }
    ++tally.Failed;
    ++tally.FailedInRow;
    tally.Flagged = flagAfter > 0 && tally.FailedInRow >= flagAfter;
    return tally;
}

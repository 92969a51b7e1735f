#include "station/SlotTally.h"

TSlotTally TallyBoard(TSlotTally tally, TOutcome outcome, int32_t flagAfter)
{
    // A board stopped by the operator or refused by the factory's check-in was never judged.
    if (outcome == TOutcome::Stopped || outcome == TOutcome::Refused) return tally;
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

std::string FlagNote(const TSlotTally& tally)
{
    int32_t n = tally.FailedInRow;
    bool few = n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14);
    return "брак " + std::to_string(n) + (few ? " раза" : " раз") + " подряд: " + SlotFlagText;
}

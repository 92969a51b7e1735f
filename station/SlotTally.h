// A slot's own count of boards and the rule that flags a slot whose boards keep failing: failures
// cluster on one socket when its adapter or its contacts wear, and the operator should look there
// before the shift's yield suffers.
#pragma once

#include "util/Dialogue.h"

#include <cstdint>
#include <string>

// What a slot shows beside its state: how its boards ended this shift and whether it is flagged.
struct TSlotTally {
    int32_t Passed = 0;
    int32_t Failed = 0;
    int32_t FailedInRow = 0;   // failed boards since the last good one
    bool Flagged = false;      // FailedInRow reached the job's FlagAfter: check the adapter and contacts
    bool operator==(const TSlotTally&) const = default;
};

// What a flagged slot says, on its tile, its live line and its JSON event.
constexpr const char* SlotFlagText = "проверьте адаптер и контакты гнезда";
constexpr int32_t DefaultFlagAfter = 3;
constexpr int32_t MaxFlagAfter = 1000;

// The slot's tally after one more board ended with `outcome`: a good board clears the flag, a
// failed one (pulled out mid-job too: a loose contact drops the port the same way) flags the slot
// once `flagAfter` failed in a row (0: never), and a board stopped by the end of the shift or
// refused by the factory's check-in counts for neither.
TSlotTally TallyBoard(TSlotTally tally, TOutcome outcome, int32_t flagAfter);

// "брак 3 раза подряд: проверьте адаптер и контакты гнезда": a flagged slot's line.
std::string FlagNote(const TSlotTally& tally);

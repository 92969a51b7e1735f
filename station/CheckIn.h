// The factory's check before a board is programmed (CheckIn= in [Job]): a command run as the hooks
// are (station/HookRun.h: contained, bounded by its time limit) with the record so far on its stdin.
// Exit 0 lets the board go on (its first line may give the unit's attempt number); exit 1 refuses
// it, its first line the reason; anything else, or its time limit, is "проверка недоступна", and
// CheckInDown= says whether the board is refused or let through then.
#pragma once

#include "station/HookRun.h"
#include "station/Station.h"

#include <cstdint>
#include <string>

struct TCheckInAnswer {
    enum class TKind { Allowed, Refused, Down } Kind = TKind::Allowed;
    std::string Reason;    // Refused: the command's first line; Down: what went wrong
    int32_t Attempt = 0;   // Allowed: the attempt number it gave; 0 when none
};

// What a finished run of the check-in says.
TCheckInAnswer CheckInAnswerOf(const THookRun& run);

// The record so far, as the check-in reads it: unit, slot, job (the firmware file's SHA-256),
// operator, batch, station.
std::string CheckInInput(const std::string& station, const TBoardRecord& record);

// Runs the job's check-in for `record` in `folder`.
TCheckInAnswer RunCheckIn(const TUnitEntry& units, const std::string& folder, const std::string& station,
                          const TBoardRecord& record, const THookCutOff& cutOff);

// The station's rules as plain functions: how a slot moves on as its port comes and goes and its
// board's job ends, how a board's end is recorded and counted. No thread, clock or port here: the
// core (Station.cpp) says what it saw and does what they answer, and a table test checks them.
#pragma once

#include "station/Station.h"
#include "station/StationFile.h"
#include "util/FailureReason.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What happened to a slot since the core last looked at it.
enum class TSlotCause {
    Here,      // its port is there, and has not gone away since the last look
    Back,      // its port is there, but went away since the last look (out and in again)
    Gone,      // its port is not there
    Settled,   // the port has stayed for the settle time
    Passed,    // the board's job ended well
    Failed,    // the board's job ended badly
    Stopped,   // the board's job was cut short by the end of the shift
    LeftIn,    // its port was there at the shift's start, and the shift leaves such boards alone
    Busy,      // the board's port stayed held by another program through its arrival: never opened
    NoBoard,   // the board's port went away (or the shift ended) before it ever opened
    Wait,      // the board waits for its code, or for the operator and the batch
    Resume,    // what it waited for came: its job goes on
    NoCode,    // its code did not come in time
    Refused,   // the factory's check-in refused the unit
};

// What the core does besides showing the states the slot enters.
enum class TSlotAction {
    None,
    StartSettle,   // the settle time starts (again) now
    StartJob,      // the board's job starts; the slot is working once it has
    StopJob,       // the board left mid-job: the job ends after the exchange under way, as pulled out
};

struct TSlotMove {
    std::vector<TSlotState> Enters;   // the states the slot goes through, in order; none: it stays
    TSlotAction Action = TSlotAction::None;
    bool operator==(const TSlotMove&) const = default;
};

// How a slot in `state` moves on for `cause`. A board that has ended stays in its state until its
// port goes: then the slot is free (idle), and settles at once if a board is there again.
TSlotMove MoveSlot(TSlotState state, TSlotCause cause);
// The state a slot in `state` is in after `cause`.
TSlotState StateAfter(TSlotState state, TSlotCause cause);

// The part of a board's job under way when it ended.
enum class TJobPart {
    Programming,   // the firmware (and fonts) into the board
    LoaderBlock,   // the firmware stored in the loader's block, after a good programming
};

// Why the loader block's part failed, as the job saw it.
enum class TLoaderTrouble {
    None,
    Silent,        // the loader did not answer
    Blank,         // its store was never written, and FormatLoader=no forbids formatting it
    Unformatted,   // its store is not formatted but not blank either: formatted with FormatLoader=yes only
    Damaged,       // its store is damaged: formatted with FormatLoader=yes only
    WriteFailed,   // the block's write failed
    Other,         // another failure: the last message says what
};

// What the core knows of a board when its job has returned.
struct TJobEnd {
    TOutcome Outcome = TOutcome::Done;   // what the job returned
    bool ShiftEnding = false;            // the station is stopping
    bool PortGone = false;               // the port went away while the job ran, or is not there now
    std::string Step;                    // where the work was: the step and its percentage (-1: none)
    int32_t Percent = -1;
    TJobPart Part = TJobPart::Programming;
    TLoaderTrouble Trouble = TLoaderTrouble::None;   // with Part LoaderBlock
    std::string LastText;                            // the last message shown: what a failed board's record says
    std::string LastInformation;                     // the last information shown: what a passed board's record says
    std::optional<TFailure> Said;                    // the failure the last error message named, if any
    std::optional<TProblemKind> PortProblem;         // why the port did not open, when it did not
};

// A board's outcome and text as its record keeps them.
struct TBoardVerdict {
    TOutcome Outcome = TOutcome::Done;
    std::string Text;
    bool operator==(const TBoardVerdict&) const = default;
};

// The record of a board whose job ended as `end` says, in a station whose job is `job`: passed
// (what the job said and the block stored), pulled out (the step and percentage where it was),
// stopped by the end of the shift (likewise), failed in the loader's part (why and what to do),
// or failed with the job's last message.
TBoardVerdict JudgeBoard(const TJobEnd& end, const TJobEntry& job);

// Why the board failed, as the record's reason code says it (None when it passed); the same
// order of causes as JudgeBoard.
TFailure FailureOf(const TJobEnd& end);

// What a front end says before the shift about a job that would fail boards it need not fail: one
// that stores a loader block and forbids formatting (every new board fails) or leaves it unsaid.
// Empty when there is nothing to say.
std::string JobWarning(const TJobEntry& job);

// The slot's cause for a board whose record's outcome is `outcome`.
TSlotCause EndCause(TOutcome outcome);
// Counts a board whose record's outcome is `outcome`: passed, failed (the first one's outcome
// kept), or stopped or refused (in neither).
void CountBoard(TStationCounters& counters, TOutcome outcome);
// Counts the board's unit for the first-pass yield: a passed or failed board at its unit's first
// attempt.
void CountUnit(TStationCounters& counters, const TBoardRecord& record);

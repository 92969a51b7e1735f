// Why a board failed, as a stable code beside the Russian text: what a factory's failure breakdown
// counts by. One row per kind: its code (run log's "reason"), the outcome it always ends with (so
// its exit status) and a short text in the interface's words. Codes are behaviour: never renamed.
#pragma once

#include "util/Dialogue.h"
#include "util/Problem.h"

#include <optional>
#include <span>

enum class TFailure {
    None,                // passed
    NoAnswer,            // no board answered the reset or the break-in
    LinkLost,            // the board stopped answering mid-work
    BadAnswer,           // the board answered "BAD"
    PortGone,            // the port's device disappeared (adapter pulled out)
    Pulled,              // the station's board was pulled out of its slot mid-work
    PortMissing,         // the port is not there
    PortBusy,            // another program holds the port
    PortDenied,          // the system refuses access to the port
    PortFailed,          // the port did not open for another reason
    FirmwareRefused,     // the firmware file or image was refused
    FontsRefused,        // the font file was refused
    FontsDoNotFit,       // the fonts do not fit below the font table
    PlaceholderRefused,  // the placeholder firmware would go to a real device
    LoaderNoAnswer,      // the loader did not answer its handshake
    LoaderLinkLost,      // the loader stopped answering mid-work
    LoaderBlank,         // the loader's store was never written, and formatting is forbidden
    LoaderUnformatted,   // the loader's store is not formatted, and not blank either
    LoaderDamaged,       // the loader's store does not check
    BlockWriteFailed,    // the loader did not take the block's data
    OutOfMemory,         // the program ran out of memory
    Stopped,             // cut short: end of the shift, Ctrl-C
    CheckInRefused,      // the factory's check-in refused the unit before it was programmed
    CheckInDown,         // the factory's check-in did not answer, and the job refuses the unit then
    Other,               // none of the above: the text says what; its record keeps the outcome
                         // (and exit status) its work ended with, the row's is the usual one
};

struct TFailureRow {
    TFailure Kind;
    const char* Code;   // "no_answer"; empty for None
    TOutcome Outcome;
    const char* Text;   // "плата не отвечает"
};

// Every kind, in the enum's order.
std::span<const TFailureRow> FailureTable();
const TFailureRow& FailureRow(TFailure kind);
inline const char* FailureCode(TFailure kind) { return FailureRow(kind).Code; }

// The kind a workflow's error message says, where it says one; nullopt for a message that names
// no failure of its own (information, questions, a port error: see PortFailureOf).
std::optional<TFailure> FailureOfMessage(TMessageId id);
// The kind of a port that did not open, from its problem's kind.
TFailure PortFailureOf(TProblemKind kind);

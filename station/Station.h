// The production station: slots bound to ports (a physical USB socket, a by-id name or a port
// name), each board programmed once when it appears in its slot, counters and one record per
// board. The command line and the station window are front ends over this one core.
//
// How a front end uses it:
//   TStationFile file;
//   if (TMaybeProblem bad = ReadStationFile(path, file)) ...   // exit 64: "path:line: reason"
//   auto job = std::make_unique<TStationJob>();
//   if (TMaybeProblem refused = job->Load(file.Job)) ...       // exit 4: nothing watched
//   TStation station(file, *job, recorder);              // the recorder, which passes on to the view
//   if (TMaybeProblem failed = station.Start()) ...      // the watch could not be set up
//   ... the shift runs on the station's threads; the observer hears every change ...
//   station.Stop();                                      // Ctrl-C, window closed: no new boards, the
//                                                        // exchanges under way end, threads joined
//   station.Counters(), station.Slots()                  // the summary
// Front ends never observe the station directly: they are sinks over TStationView
// (station/StationView.h), read on their own threads.
#pragma once

#include "serial/Serial.h"
#include "serial/UsbSocket.h"
#include "station/SlotTally.h"
#include "station/StationFile.h"
#include "station/UnitPairing.h"
#include "util/Dialogue.h"
#include "util/FailureReason.h"
#include "util/Problem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TStationJob;

// idle: no board in the slot; settling: a board appeared, the port settles; working: the job runs;
// passed / failed / stopped (cut short by the end of the shift): the job ended and the board is
// still in the slot (it is not programmed again until it is pulled out and a board is plugged in).
// Like those, until the board is pulled out: busy, another program held the port all through its
// arrival (no board counted); present, the board was in its slot when the shift started and the
// shift leaves such boards alone.
// Waiting: the board waits for what its programming needs first (its unit's code, the operator
// and the batch), its lines say what. Like the ended ones, until the board is pulled out: no code,
// the code never came in time (no record, neither passed nor failed); refused, the factory's
// check-in refused the unit (a record, in neither count).
enum class TSlotState { Idle, Settling, Working, Passed, Failed, Stopped, Busy, Present, Waiting, NoCode, Refused };

// "ожидание", "плата вставлена", "работа", "годна", "брак", "остановлена", "гнездо занято другой
// программой", "не записана", "ждёт", "без кода", "отказ": the state in the interface's words.
const char* SlotStateText(TSlotState state);
// "idle", "settling", "working", "passed", "failed", "stopped", "busy", "present", "waiting",
// "no_code", "refused": for JSON and the run log.
const char* SlotStateKey(TSlotState state);

// One board's record: the run log's line, --on-result's JSON, the window's last result.
struct TBoardRecord {
    std::string Id;          // the record's id (util/RecordId.h), given as the board ends
    std::string Label;       // the slot's label
    std::string Socket;      // the slot's port as the station file names it
    std::string Device;      // what was opened (/dev/serial/by-path/..., COM7)
    std::string UsbSerial;   // of the adapter, read as the job started (while it was there)
    std::string StartUtc;    // "2026-12-11T14:36:20Z"
    std::string EndUtc;
    double Seconds = 0;   // duration
    TOutcome Outcome = TOutcome::Done;
    std::string Text;      // the outcome in the system's words: what, then why and what to do
    std::string Version;   // the board's reported version line; empty when none was read
    // Where the work was when it ended (the step and its gauge; -1: none) and why it failed, as a
    // code (util/FailureReason.h; None when it passed): for a factory's failure breakdown.
    std::string Step;
    int32_t Percent = -1;
    TFailure Failure = TFailure::None;

    // Who worked and which batch, as the station had them at the board's start.
    std::string Operator;
    std::string Batch;
    std::string FirmwareFileSha256;   // the firmware file's SHA-256 (TStationJob::FirmwareFileSha256)
    // How the slot's socket was switched off and on since its last board (PowerCycle=yes):
    // "hub-port", "hub-request", "authorized", "none" (due, could not be); empty: it was not.
    std::string PowerCycle;
    // The unit's code scanned for this board (empty: the job takes none, or none came) and which
    // attempt of that unit in the batch it is (1 the first; 0 without a code).
    std::string Unit;
    int32_t Attempt = 0;
    bool Passed() const { return Outcome == TOutcome::Done; }
};

// "годна", "брак", "остановлена", "отказ": how a board ended, in the interface's words.
const char* RecordOutcomeText(const TBoardRecord& record);

// What a slot shows now.
struct TSlotView {
    std::string Label;
    std::string Socket;
    TSlotState State = TSlotState::Idle;
    std::string Step;          // the workflow's status line ("Программирование", "Сверка", ...)
    int32_t Percent = -1;      // -1: no gauge
    double Rate = 0;           // bytes per second over the transfer's last few seconds; 0: not counted
    double SecondsLeft = -1;   // of the whole job, its phases to come included; -1: unknown
    int32_t Phase = 0;         // the job's phase under way, of Phases; 0: a job of one phase
    int32_t Phases = 0;
    std::vector<std::string> Lines;   // the last message: what, why, what to do (one line each)
    std::string Reason;               // the system's own words behind Lines (a port refused): JSON and traces only
    bool HasResult = false;           // a board has ended in this slot in this shift
    TBoardRecord Last;                // that board's record
    TSlotTally Tally;                 // the slot's boards this shift, and its flag
};

// Who works the shift and which batch the boards are.
struct TShiftCrew {
    std::string Operator;
    std::string Batch;
};

struct TStationCounters {
    int32_t Passed = 0;
    int32_t Failed = 0;
    int32_t Stopped = 0;   // cut short by the end of the shift: in neither count
    int32_t Refused = 0;   // refused by the factory's check-in: in neither count
    // Units whose first attempt in the batch ended this shift, and those of them that passed it.
    int32_t UnitsTried = 0;
    int32_t UnitsFirstPass = 0;
    // The first failed board's outcome, in the order boards ended (Done while none failed): the
    // shift's status, whatever passed after it in the same slot.
    TOutcome FirstFailure = TOutcome::Done;
    double ShiftSeconds = 0;   // since Start
    int32_t Total() const { return Passed + Failed; }
    // Passed share of the boards, in %; 0 before the first board.
    double YieldPercent() const { return Total() ? 100.0 * Passed / Total() : 0.0; }
    // Units that passed at their first attempt, in % of the units tried; 0 before the first.
    double FirstPassPercent() const { return UnitsTried ? 100.0 * UnitsFirstPass / UnitsTried : 0.0; }
    double BoardsPerHour() const { return ShiftSeconds > 0 ? Total() * 3600.0 / ShiftSeconds : 0.0; }
};

// A message's or a result's text as TSlotView::Lines has it: one line each, empty lines dropped.
std::vector<std::string> TextLines(const std::string& text);

// What a scan did, and the bench's scanning as it is after it: the code waiting for the next board,
// the slot a label chose, the crew (a badge fills the operator).
struct TScanNews {
    TScanAnswer Answer;
    std::string WaitingCode;
    std::string ChosenSlot;   // its label; empty: none
    TShiftCrew Crew;
};

enum class TSlotEvent {
    State,      // the slot's state changed (view.State); a board's end comes as BoardFinished instead
    Step,       // a new workflow step (view.Step)
    Progress,   // the gauge moved (view.Percent, Rate, SecondsLeft)
    Message,    // the workflow showed a message (view.Lines)
};

// What hears the station: the recorder and the view, core code only. Calls come from the
// station's threads, one at a time (never two at once), under its notify lock, and must return
// quickly (no output to a terminal, a pipe or a window); they may call TStation's const members,
// not Stop.
class TStationObserver {
public:
    virtual ~TStationObserver() = default;
    virtual void SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view) = 0;
    // A board ended: the slot as it is now (passed or failed, view.Last the board's record) and the
    // counters with it counted. The board's last word: no SlotChanged comes for this change.
    virtual void BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters) = 0;
    // A scan came (a unit's code, a slot's label, a badge) or a board took the waiting code.
    virtual void Scanned(const TScanNews&) {}
};

// The slots whose ports are there now, in the file's order: the boards found at a shift's start.
std::vector<size_t> PresentSlots(const TStationFile& file);

class TStation {
public:
    // `job` must be loaded and outlive the station.
    TStation(const TStationFile& file, const TStationJob& job, TStationObserver& observer);
    ~TStation();   // Stop
    TStation(const TStation&) = delete;
    TStation& operator=(const TStation&) = delete;

    // Before Start: what traces the packets of the link on `device`; none by default.
    void SetTrace(std::function<PacketTrace(const std::string& device)> trace);
    // Before Start: where the slots' adapters' places and their hubs are looked up for
    // PowerCycle (a test's tree); the system's by default.
    void UseUsbTree(const TUsbRoots& usb);
    // Before Start: a flag raised elsewhere that ends the shift (Ctrl-C: a signal handler raises
    // it). Every board's link watches it, so the boards at work stop after the exchange under way
    // at once, and no board starts any more; Stop is still called to end the threads.
    void EndShiftOn(const std::atomic<bool>* flag);
    // Before Start: the slots whose boards, there when the shift starts, are left alone (present)
    // until pulled out and plugged in again; by default such a board counts as just plugged in.
    void LeaveBoardsIn(std::vector<size_t> slots);
    // Starts watching the slots' ports, each slot's socket locked for this station. Empty when it
    // watches; otherwise why not: Busy when another station watches one of the sockets (which
    // slot, which station), else why the ports cannot be watched.
    TMaybeProblem Start();
    // Ends the shift: no board starts any more, the boards at work stop after their current
    // exchange (counted as stopped), the threads end. Safe to call more than once.
    void Stop();
    // Ends the shift by itself once `boards` boards have ended (0: never); for scripted shifts.
    void EndAfter(int32_t boards);
    // True once EndAfter's count was reached (Stop has still to be called).
    bool Ended() const;
    // Waits up to `ms` for Ended; what Ended says then.
    bool WaitEnded(int32_t ms) const;

    // Who works and which batch from now on: every board that starts takes them into its record.
    // The station file's Operator and Batch until it is called; may be called at any time.
    void SetCrew(const TShiftCrew& crew);
    TShiftCrew Crew() const;

    // Before Start: the run log whose records of this batch count the units' attempts before this
    // shift; none by default.
    void CountUnitsFrom(const std::string& logPath);
    // A scan from the keyboard or a bench scanner (`slot` none) or the slot's own scanner: a unit's
    // code, a slot's label or a badge, raw as it came. The station's own scanners (Scanner= in the
    // file) are read from Start on by the station itself.
    TScanAnswer Scan(const std::string& raw, std::optional<size_t> slot = std::nullopt);
    // Whether `raw` is for the station (TUnitPairing::Claims).
    bool ClaimsScan(const std::string& raw) const;
    // Whether the station takes scans at all: unit codes or badges.
    bool TakesScans() const;

    size_t SlotCount() const;
    std::vector<TSlotView> Slots() const;
    TSlotView Slot(size_t slot) const;
    TStationCounters Counters() const;
    const TStationJob& Job() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

/*
 * Writes the station's events to stdout as JSON lines, one object per line, each flushed at once.
 * Begin sends the station object with the header and the slots, then the notes and the boards
 * present at start. Event dispatches by kind and drops steps and messages, and Summary sends the
 * counters, crew and slots, then the record's end lines on stderr through the base class. said_
 * keeps each slot's last reported state, so a state line goes out only on a change, and board
 * events update it too.
 */
#include "cli/StationJson.h"

#include "station/StationRecord.h"
#include "station/StationTexts.h"
#include "station/SlotTally.h"
#include "util/ExitStatus.h"
#include "util/JsonLine.h"

namespace {
// "unwritten", "written", "reopened", "hook_failed", "unspooled", "spooled", "unsettled": a record
// event's state.
const char* RecordEventKey(TRecordEvent event)
{
    // An enum value outside the switch gives an empty key instead of failing.
    switch (event) {
    case TRecordEvent::Unwritten: return "unwritten";
    case TRecordEvent::Written: return "written";
    case TRecordEvent::LogReopened: return "reopened";
    case TRecordEvent::HookFailed: return "hook_failed";
    case TRecordEvent::Unspooled: return "unspooled";
    case TRecordEvent::Spooled: return "spooled";
    case TRecordEvent::Unsettled: return "unsettled";
    }
    return "";
}

// "A1 (14:36:20), A2 (14:36:25)"
std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string text;
    // No separator before the first name, and an empty list gives an empty string.
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

bool StateWithLines(TSlotState state)
{
    // Only these states carry the slot's lines as text; every other state is sent without text.
    return state == TSlotState::Busy || state == TSlotState::Present || state == TSlotState::Waiting ||
           state == TSlotState::NoCode;
}
}   // namespace

TStationJson::TStationJson(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors)
    : TStationOutput(std::move(header), std::move(slots), out, errors)
{
    // Starting from the initial states means an event repeating a slot's starting state says
    // nothing.
    for (const TSlotView& view : slots_) said_.push_back(view.State);
}

void TStationJson::Put(const std::string& line)
{
    std::fputs(line.c_str(), out_);
    // Flushed on every line, so a reader at the other end of a pipe sees each event as it happens.
    std::fflush(out_);
}

void TStationJson::Begin(const TStationStart& start)
{
    std::vector<TJsonLine> slots;
    for (const TSlotView& view : slots_) {
        slots.emplace_back();
        slots.back().Add("slot", view.Label).Add("socket", view.Socket);
    }
    TJsonLine line;
    line.Add("event", "station").Add("job", header_);
    if (!start.Warning.empty()) line.Add("warning", start.Warning);
    Put(line.Add("slots", slots).Line());
    for (const std::string& note : start.Notes) Put(TJsonLine().Add("event", "note").Add("text", note).Line());
    std::vector<TJsonLine> found;
    for (size_t slot : start.Present) {
        // Indexes outside the slot list are skipped, and the present event is written only when at
        // least one slot remains.
        if (slot >= slots_.size()) continue;
        found.emplace_back();
        found.back().Add("slot", slots_[slot].Label).Add("socket", slots_[slot].Socket);
    }
    if (!found.empty())
        Put(TJsonLine().Add("event", "present").Add("slots", found).Add("program", start.ProgramPresent).Line());
}

void TStationJson::Event(const TViewEvent& event)
{
    switch (event.Kind) {
    case TViewEventKind::State: SayState(event); break;
    case TViewEventKind::Board: SayBoard(event); break;
    case TViewEventKind::Flag: SayFlag(event.View); break;
    case TViewEventKind::Record: SayRecord(event.Notice); break;
    case TViewEventKind::Scan: SayScan(event.Scan); break;
    // Steps and messages have no JSON form here.
    case TViewEventKind::Step:
    case TViewEventKind::Message: break;
    }
}

static const char* ScanKindKey(TScanKind kind)
{
    switch (kind) {
    case TScanKind::Waiting: return "waiting";
    case TScanKind::Replaced: return "replaced";
    case TScanKind::ForSlot: return "for_slot";
    case TScanKind::SlotChosen: return "slot_chosen";
    case TScanKind::Badge: return "badge";
    case TScanKind::Refused: return "refused";
    }
    return "";
}

void TStationJson::SayScan(const TScanNews& news)
{
    TJsonLine line;
    line.Add("event", "scan").Add("scan", ScanKindKey(news.Answer.Kind)).Add("code", news.Answer.Code);
    // A slot index past the list gives an empty label rather than reading out of range.
    line.Add("slot", news.Answer.Slot < slots_.size() ? slots_[news.Answer.Slot].Label : std::string());
    Put(line.Add("text", news.Answer.Text).Add("waiting", news.WaitingCode).Line());
}

void TStationJson::SayState(const TViewEvent& event)
{
    const TSlotView& view = event.View;
    // Ignores unknown slots and unchanged states; only a real change is written and remembered.
    if (event.Slot >= said_.size() || said_[event.Slot] == view.State) return;
    said_[event.Slot] = view.State;
    TJsonLine line;
    line.Add("event", "slot").Add("slot", view.Label).Add("state", SlotStateKey(view.State));
    line.Add("socket", view.Socket);
    if (StateWithLines(view.State)) line.Add("text", JoinedLines(view.Lines));
    Put(line.Line());
}

void TStationJson::SayBoard(const TViewEvent& event)
{
    const TSlotView& view = event.View;
    const TBoardRecord& record = view.Last;
    // Recording the board's state here stops a following state event with the same state from
    // repeating it.
    if (event.Slot < said_.size()) said_[event.Slot] = view.State;
    Put(TJsonLine()
            .Add("event", "board")
            .Add("slot", record.Label)
            .Add("state", SlotStateKey(view.State))
            .Add("outcome", RecordOutcomeKey(record))
            .Add("unit", record.Unit)
            .Add("attempt", record.Attempt)
            .Add("exit", ExitStatus(record.Outcome))
            .Add("text", record.Text)
            .Add("seconds", record.Seconds)
            .Add("version", record.Version)
            .Add("passed", event.Counters.Passed)
            .Add("failed", event.Counters.Failed)
            .Add("slot_passed", view.Tally.Passed)
            .Add("slot_failed", view.Tally.Failed)
            .Line());
}

void TStationJson::SayFlag(const TSlotView& view)
{
    Put(TJsonLine()
            .Add("event", "flag")
            .Add("slot", view.Label)
            .Add("flagged", view.Tally.Flagged)
            .Add("failed_in_row", view.Tally.FailedInRow)
            .Add("text", view.Tally.Flagged ? SlotFlagText : "")
            .Line());
}

void TStationJson::SayRecord(const TRecordNotice& notice)
{
    Put(TJsonLine()
            .Add("event", "record")
            .Add("state", RecordEventKey(notice.Event))
            .Add("slot", notice.Label)
            .Add("text", notice.Text)
            .Add("reason", notice.Reason)
            .Add("pending", notice.Pending)
            .Line());
}

void TStationJson::Skipped(uint64_t events)
{
    // The count is converted to signed 64 bits to be added to the line.
    Put(TJsonLine()
            .Add("event", "skipped")
            .Add("events", static_cast<int64_t>(events))
            .Add("text", SkippedText(events))
            .Line());
}

void TStationJson::Summary(const TShiftEnd& end)
{
    const TStationCounters& c = end.Counters;
    TJsonLine line;
    line.Add("event", "summary").Add("passed", c.Passed).Add("failed", c.Failed).Add("stopped", c.Stopped);
    line.Add("yield", c.YieldPercent()).Add("boards_per_hour", c.BoardsPerHour()).Add("seconds", c.ShiftSeconds);
    line.Add("interrupted", end.Interrupted);
    line.Add("unwritten", end.Record.Unwritten)
        .Add("summary_written", end.Record.SummaryWritten)
        .Add("unfinished", JoinedNames(end.Record.Unfinished))
        .Add("waiting", end.Record.Waiting);
    // When the station reports no slots at the end, the slots given at the start are used instead.
    AddShiftFields(line, end.Crew, end.Slots.empty() ? slots_ : end.Slots);
    Put(line.Line());
    SayRecordEnd(end.Record);
}

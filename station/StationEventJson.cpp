/*
 * Turns the station view's events into one-line JSON objects. Line picks a writer by the event's
 * kind, and steps and messages give empty lines. A state is written only when it differs from the
 * last state that slot said, which said_ keeps; board lines update said_ too. Scan lines turn the
 * answer's slot index into a label through labels_, which is filled once from the slots given at
 * construction.
 */
#include "station/StationEventJson.h"

#include "station/SlotTally.h"
#include "station/StationRecord.h"
#include "station/StationTexts.h"
#include "util/ExitStatus.h"
#include "util/JsonLine.h"

namespace {
// These are the states that stay until the board is pulled out and explain themselves, so their
// state line also carries the joined message lines and, when one is set, the system's reason.
bool StateWithLines(TSlotState state)
{
    return state == TSlotState::Busy || state == TSlotState::Present || state == TSlotState::Waiting ||
           state == TSlotState::NoCode;
}

std::string FlagLine(const TSlotView& view)
{
    // Writes the slot's tally: whether it is flagged and how many boards failed in a row. The
    // flag's text is included only while the flag is raised, so a cleared flag gives an empty
    // text.
    return TJsonLine()
        .Add("event", "flag")
        .Add("slot", view.Label)
        .Add("flagged", view.Tally.Flagged)
        .Add("failed_in_row", view.Tally.FailedInRow)
        .Add("text", view.Tally.Flagged ? SlotFlagText : "")
        .Line();
}

// "unwritten", "written", "reopened", "hook_failed", "unspooled", "spooled", "unsettled"
const char* RecordEventKey(TRecordEvent event)
{
    switch (event) {
    case TRecordEvent::Unwritten: return "unwritten";
    case TRecordEvent::Written: return "written";
    case TRecordEvent::LogReopened: return "reopened";
    case TRecordEvent::HookFailed: return "hook_failed";
    case TRecordEvent::Unspooled: return "unspooled";
    case TRecordEvent::Spooled: return "spooled";
    case TRecordEvent::Unsettled: return "unsettled";
    case TRecordEvent::DeviceFailed: return "device_failed";
    case TRecordEvent::DeviceBack: return "device_back";
    case TRecordEvent::LabelPrinted: return "label_printed";
    case TRecordEvent::LabelFailed: return "label_failed";
    }
    // Any value the switch does not name gives an empty key.
    return "";
}

std::string RecordLine(const TRecordNotice& notice)
{
    return TJsonLine()
        .Add("event", "record")
        .Add("state", RecordEventKey(notice.Event))
        .Add("slot", notice.Label)
        .Add("text", notice.Text)
        .Add("reason", notice.Reason)
        .Add("pending", notice.Pending)
        .Line();
}

const char* ScanKindKey(TScanKind kind)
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
}   // namespace


// said_ starts at each slot's current state, so a first event repeating that state writes nothing.
// labels_ keeps the same order, so a slot index finds its label.
TEventJson::TEventJson(const std::vector<TSlotView>& slots)
{
    for (const TSlotView& view : slots) {
        said_.push_back(view.State);
        labels_.push_back(view.Label);
    }
}

std::string TEventJson::Line(const TViewEvent& event)
{
    switch (event.Kind) {
    case TViewEventKind::State: return StateLine(event);
    case TViewEventKind::Board: return BoardLine(event);
    case TViewEventKind::Flag: return FlagLine(event.View);
    case TViewEventKind::Record: return RecordLine(event.Notice);
    case TViewEventKind::Scan: return ScanLine(event.Scan);
    case TViewEventKind::Step:
    case TViewEventKind::Message: break;
    }
    return {};
}

std::string TEventJson::StateLine(const TViewEvent& event)
{
    const TSlotView& view = event.View;
    // A slot index past the constructor's list, or a state already said, gives an empty line. For
    // example, a slot that said "working" and gets another working event writes nothing.
    if (event.Slot >= said_.size() || said_[event.Slot] == view.State) return {};
    said_[event.Slot] = view.State;
    TJsonLine line;
    line.Add("event", "slot").Add("slot", view.Label).Add("state", SlotStateKey(view.State));
    line.Add("socket", view.Socket);
    if (StateWithLines(view.State)) line.Add("text", JoinedLines(view.Lines));
    if (StateWithLines(view.State) && !view.Reason.empty()) line.Add("reason", view.Reason);
    return line.Line();
}

std::string TEventJson::BoardLine(const TViewEvent& event)
{
    const TSlotView& view = event.View;
    const TBoardRecord& record = view.Last;
    // Records the board's end state as said, so a later State event with that same state (say
    // passed) writes no second slot line.
    if (event.Slot < said_.size()) said_[event.Slot] = view.State;
    return TJsonLine()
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
        .Line();
}

std::string TEventJson::ScanLine(const TScanNews& news) const
{
    TJsonLine line;
    line.Add("event", "scan").Add("scan", ScanKindKey(news.Answer.Kind)).Add("code", news.Answer.Code);
    // An answer whose slot index is past the known labels gets an empty slot string.
    line.Add("slot", news.Answer.Slot < labels_.size() ? labels_[news.Answer.Slot] : std::string());
    return line.Add("text", news.Answer.Text).Add("waiting", news.WaitingCode).Line();
}

std::string TEventJson::SkippedLine(uint64_t events)
{
    // The count is cast to int64_t for the JSON writer, and SkippedText gives the human wording
    // for the same count.
    return TJsonLine()
        .Add("event", "skipped")
        .Add("events", static_cast<int64_t>(events))
        .Add("text", SkippedText(events))
        .Line();
}

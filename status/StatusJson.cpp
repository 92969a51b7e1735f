/*
 * Turns a view snapshot into the status JSON object with TJsonLine. StatusJson writes the
 * identity, the shift counters with their derived percentages and words, and the waiting count. It
 * then adds a "slots" array with one object per slot, built by SlotJson, whose last_* fields come
 * from AddLastBoard.
 */
#include "status/StatusJson.h"

#include "station/SlotTally.h"
#include "station/StationRecord.h"
#include "station/StationTexts.h"
#include "util/FailureReason.h"
#include "util/JsonLine.h"

namespace {
// The slot's last board, its fields named last_*: empty before its first.
void AddLastBoard(TJsonLine& slot, const TSlotView& view)
{
    const TBoardRecord& record = view.Last;
    // Every last_* key is always written. Before a slot's first result, outcome, reason and text
    // are empty and seconds is 0, so a client tests last_outcome for emptiness.
    slot.Add("last_outcome", view.HasResult ? RecordOutcomeKey(record) : "");
    slot.Add("last_reason", view.HasResult ? FailureCode(record.Failure) : "");
    slot.Add("last_text", view.HasResult ? record.Text : "");
    slot.Add("last_seconds", view.HasResult ? record.Seconds : 0.0);
    // These three come straight from the record, without the HasResult check.
    slot.Add("last_version", record.Version).Add("last_end", record.EndUtc).Add("last_usb_serial", record.UsbSerial);
    slot.Add("last_line", LastResultText(view));
}

TJsonLine SlotJson(const TSlotView& view)
{
    TJsonLine slot;
    slot.Add("slot", view.Label).Add("socket", view.Socket);
    slot.Add("state", SlotStateKey(view.State)).Add("state_text", SlotStateText(view.State));
    slot.Add("step", view.Step).Add("percent", view.Percent).Add("text", JoinedLines(view.Lines));
    slot.Add("passed", view.Tally.Passed).Add("failed", view.Tally.Failed);
    slot.Add("failed_in_row", view.Tally.FailedInRow).Add("flagged", view.Tally.Flagged);
    slot.Add("flag_text", view.Tally.Flagged ? FlagLine(view.Tally) : std::string());
    AddLastBoard(slot, view);
    return slot;
}
}   // namespace

std::string StatusJson(const TStatusIdentity& identity, const TViewSnapshot& now)
{
    const TStationCounters& c = now.Counters;
    TJsonLine status;
    status.Add("station", identity.Station).Add("job", identity.Job).Add("version", static_cast<int64_t>(now.Version));
    status.Add("passed", c.Passed).Add("failed", c.Failed).Add("stopped", c.Stopped).Add("refused", c.Refused);
    status.Add("units_tried", c.UnitsTried).Add("units_first_pass", c.UnitsFirstPass);
    status.Add("first_pass_yield", c.FirstPassPercent());
    status.Add("yield", c.YieldPercent()).Add("boards_per_hour", c.BoardsPerHour());
    status.Add("boards_per_hour_text", BoardsPerHourText(c)).Add("seconds", c.ShiftSeconds);
    // counters_text is built from the counters and the waiting count together.
    status.Add("waiting", static_cast<int64_t>(now.Waiting)).Add("counters_text", CountersText(c, now.Waiting));
    std::vector<TJsonLine> slots;
    for (const TSlotView& view : now.Slots) slots.push_back(SlotJson(view));
    // The slots array goes in last, and Line() renders the whole object as one string.
    return status.Add("slots", slots).Line();
}

#include "cli/StationOutput.h"

#include "station/Station.h"
#include "station/StationRecord.h"
#include "util/ExitStatus.h"
#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <algorithm>

namespace {
// "unwritten", "written", "reopened", "hook_failed", "unspooled", "spooled", "unsettled": a record
// event's state in --json.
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
    }
    return "";
}

// "A1 (14:36:20), A2 (14:36:25)"
std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

// States whose lines say why the slot stays as it is until its board is pulled out.
bool SaysWhy(TSlotState state)
{
    return state == TSlotState::Failed || state == TSlotState::Stopped || state == TSlotState::Busy ||
           state == TSlotState::Present;
}

// A state's own event says its lines: a slot busy or holding a board left alone is no board's end.
bool StateWithLines(TSlotState state) { return state == TSlotState::Busy || state == TSlotState::Present; }

// "годна 12:36:20" for the slot's last board (the end's time of day, UTC as the log has it).
std::string LastResultText(const TSlotView& view)
{
    if (!view.HasResult) return {};
    std::string end = view.Last.EndUtc.size() >= 19 ? view.Last.EndUtc.substr(11, 8) : view.Last.EndUtc;
    return std::string("последняя: ") + RecordOutcomeText(view.Last) + " " + end;
}

// "годных 5, брак 2": the slot's boards this shift; empty before its first.
std::string TallyText(const TSlotTally& tally)
{
    if (tally.Passed + tally.Failed == 0) return {};
    return "годных " + std::to_string(tally.Passed) + ", брак " + std::to_string(tally.Failed);
}
}   // namespace

TStationOutput::TStationOutput(TOutputMode mode, std::string header, std::vector<TSlotView> slots, std::FILE* out,
                               std::FILE* errors)
    : mode_(mode), header_(std::move(header)), slots_(std::move(slots)), out_(out), errors_(errors)
{
}

std::string TStationOutput::CountersText(const TStationCounters& c) const
{
    return "Годных: " + std::to_string(c.Passed) + "  Брак: " + std::to_string(c.Failed) +
           "  Доля годных: " + DecimalText(c.YieldPercent()) + "%  Плат в час: " + DecimalText(c.BoardsPerHour()) +
           (waiting_ > 0 ? "  Ждут отправки: " + std::to_string(waiting_) : "");
}

std::string TStationOutput::SlotLine(const TSlotView& view, int width) const
{
    std::string line = PadRight(view.Label, width) + "  " + PadRight(SlotStateText(view.State), 15);
    line += "  " + PadRight(TallyText(view.Tally), 19);
    if (view.State == TSlotState::Working) {
        line += "  " + PadRight(view.Step, 18);
        line += "  " + PadRight(view.Percent < 0 ? "" : std::to_string(view.Percent) + "%", 4);
        line += "  " + PadRight(view.Rate > 0 ? RateText(view.Rate) : "", 10);
        line += "  " + PadRight(view.SecondsLeft >= 0 ? DurationText(view.SecondsLeft) : "", 5);
    } else if (SaysWhy(view.State) && !view.Lines.empty()) {
        line += "  " + view.Lines.front();
    }
    std::string last = LastResultText(view);
    if (!last.empty()) line += "  " + last;
    if (view.Tally.Flagged) line += "  ВНИМАНИЕ: " + FlagNote(view.Tally);
    return line;
}

void TStationOutput::Redraw()
{
    int width = 0;
    for (const TSlotView& view : slots_) width = std::max(width, CharacterCount(view.Label));
    if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%zuA", drawnLines_);
    std::fprintf(out_, "\r\x1b[K%s\n\r\x1b[K%s\n", header_.c_str(), CountersText(counters_).c_str());
    for (const TSlotView& view : slots_) std::fprintf(out_, "\r\x1b[K%s\n", SlotLine(view, width).c_str());
    std::fflush(out_);
    drawnLines_ = slots_.size() + 2;
}

// Locked by the caller: in JSON after the station's event, on a terminal before the lines redrawn
// in place, which nothing else may come between.
void TStationOutput::SayStartNotes(const std::vector<std::string>& notes, const std::vector<size_t>& present,
                                   bool program)
{
    std::vector<std::string> labels;
    for (size_t slot : present) labels.push_back(slots_[slot].Label);
    if (mode_ == TOutputMode::Json) {
        for (const std::string& note : notes)
            std::fputs(TJsonLine().Add("event", "note").Add("text", note).Line().c_str(), out_);
        std::vector<TJsonLine> found;
        for (size_t slot : present) {
            found.emplace_back();
            found.back().Add("slot", slots_[slot].Label).Add("socket", slots_[slot].Socket);
        }
        if (!found.empty())
            std::fputs(TJsonLine().Add("event", "present").Add("slots", found).Add("program", program).Line().c_str(),
                       out_);
        std::fflush(out_);
        return;
    }
    for (const std::string& note : notes) std::fprintf(stderr, "flasher-cli: %s\n", note.c_str());
    if (labels.empty()) return;
    std::string list;
    for (const std::string& label : labels) list += (list.empty() ? "" : ", ") + label;
    std::fprintf(out_, "Платы в гнёздах при запуске: %s. %s\n", list.c_str(),
                 program ? "Они будут записаны (--program-present)."
                         : "Они не будут записаны, пока их не извлекут и не вставят снова (записать их сразу: "
                           "--program-present).");
    std::fflush(out_);
}

void TStationOutput::Begin(const std::string& warning, const std::vector<std::string>& notes,
                           const std::vector<size_t>& present, bool programPresent)
{
    std::lock_guard guard(lock_);
    switch (mode_) {
    case TOutputMode::Json: {
        std::vector<TJsonLine> slots;
        for (const TSlotView& view : slots_) {
            slots.emplace_back();
            slots.back().Add("slot", view.Label).Add("socket", view.Socket);
        }
        TJsonLine line;
        line.Add("event", "station").Add("job", header_);
        if (!warning.empty()) line.Add("warning", warning);
        std::fputs(line.Add("slots", slots).Line().c_str(), out_);
        SayStartNotes(notes, present, programPresent);
        break;
    }
    case TOutputMode::Lines:
        std::fprintf(out_, "%s\n", header_.c_str());
        SayStartNotes(notes, present, programPresent);
        break;
    case TOutputMode::Live:
        SayStartNotes(notes, present, programPresent);
        Redraw();
        break;
    }
    std::fflush(out_);
}

void TStationOutput::SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view)
{
    std::lock_guard guard(lock_);
    bool stateChanged = view.State != slots_[slot].State;
    slots_[slot] = view;
    switch (mode_) {
    case TOutputMode::Live: Redraw(); break;
    case TOutputMode::Lines:
        if (event == TSlotEvent::State && stateChanged) {
            std::string why = StateWithLines(view.State) ? ": " + Joined(view.Lines) : std::string();
            std::fprintf(out_, "%s: %s%s\n", view.Label.c_str(), SlotStateText(view.State), why.c_str());
            std::fflush(out_);
        }
        break;
    case TOutputMode::Json:
        if (event == TSlotEvent::State && stateChanged) {
            TJsonLine line;
            line.Add("event", "slot").Add("slot", view.Label).Add("state", SlotStateKey(view.State));
            line.Add("socket", view.Socket);
            if (StateWithLines(view.State)) line.Add("text", Joined(view.Lines));
            std::fputs(line.Line().c_str(), out_);
            std::fflush(out_);
        }
        break;
    }
}

void TStationOutput::BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters)
{
    const TBoardRecord& record = view.Last;
    {
        std::lock_guard guard(lock_);
        TSlotTally before = slots_[slot].Tally;
        slots_[slot] = view;
        counters_ = counters;
        switch (mode_) {
        case TOutputMode::Live: Redraw(); break;
        case TOutputMode::Lines:
            std::fprintf(out_, "%s: %s, %s с: %s\n", record.Label.c_str(), SlotStateText(view.State),
                         DecimalText(record.Seconds).c_str(), Joined(TextLines(record.Text)).c_str());
            std::fprintf(out_, "%s\n", CountersText(counters).c_str());
            break;
        case TOutputMode::Json:
            std::fputs(TJsonLine()
                           .Add("event", "board")
                           .Add("slot", record.Label)
                           .Add("state", SlotStateKey(view.State))
                           .Add("outcome", RecordOutcomeKey(record))
                           .Add("exit", ExitStatus(record.Outcome))
                           .Add("text", record.Text)
                           .Add("seconds", record.Seconds)
                           .Add("version", record.Version)
                           .Add("passed", counters.Passed)
                           .Add("failed", counters.Failed)
                           .Add("slot_passed", view.Tally.Passed)
                           .Add("slot_failed", view.Tally.Failed)
                           .Line()
                           .c_str(),
                       out_);
            break;
        }
        FlagChanged(view, before);
        std::fflush(out_);
    }
}

void TStationOutput::RecordNoticed(const TRecordNotice& notice)
{
    std::lock_guard guard(lock_);
    switch (mode_) {
    case TOutputMode::Json:
        std::fputs(TJsonLine()
                       .Add("event", "record")
                       .Add("state", RecordEventKey(notice.Event))
                       .Add("slot", notice.Label)
                       .Add("text", notice.Text)
                       .Add("reason", notice.Reason)
                       .Add("pending", notice.Pending)
                       .Line()
                       .c_str(),
                   out_);
        std::fflush(out_);
        break;
    case TOutputMode::Lines: std::fprintf(errors_, "flasher-cli: %s\n", notice.Text.c_str()); break;
    case TOutputMode::Live:
        // Above the live lines, which are drawn again below it.
        if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%zuA\r\x1b[J", drawnLines_);
        std::fprintf(out_, "%s\n", notice.Text.c_str());
        drawnLines_ = 0;
        Redraw();
        break;
    }
}

// Live mode shows the flag on the slot's line; a pipe and JSON say when it is raised and cleared.
void TStationOutput::FlagChanged(const TSlotView& view, const TSlotTally& before)
{
    if (view.Tally.Flagged == before.Flagged || mode_ == TOutputMode::Live) return;
    if (mode_ == TOutputMode::Json) {
        std::fputs(TJsonLine()
                       .Add("event", "flag")
                       .Add("slot", view.Label)
                       .Add("flagged", view.Tally.Flagged)
                       .Add("failed_in_row", view.Tally.FailedInRow)
                       .Add("text", view.Tally.Flagged ? SlotFlagText : "")
                       .Line()
                       .c_str(),
                   out_);
    } else if (view.Tally.Flagged) {
        std::fprintf(out_, "%s: ВНИМАНИЕ: %s\n", view.Label.c_str(), FlagNote(view.Tally).c_str());
    } else {
        std::fprintf(out_, "%s: плата годна, отметка гнезда снята\n", view.Label.c_str());
    }
}

// "A1: годных 5, брак 2" for each slot that had a board, under the text summary.
void TStationOutput::SlotSummaries()
{
    for (const TSlotView& view : slots_) {
        if (view.Tally.Passed + view.Tally.Failed == 0) continue;
        std::string flag = view.Tally.Flagged ? std::string("; ") + SlotFlagText : std::string();
        std::fprintf(out_, "  %s: %s%s\n", view.Label.c_str(), TallyText(view.Tally).c_str(), flag.c_str());
    }
}

void TStationOutput::Summary(const TStationCounters& c, bool interrupted, const TShiftRecordEnd& record,
                             const TShiftCrew& crew)
{
    std::lock_guard guard(lock_);
    if (mode_ == TOutputMode::Json) {
        TJsonLine line;
        line.Add("event", "summary").Add("passed", c.Passed).Add("failed", c.Failed).Add("stopped", c.Stopped);
        line.Add("yield", c.YieldPercent()).Add("boards_per_hour", c.BoardsPerHour()).Add("seconds", c.ShiftSeconds);
        line.Add("interrupted", interrupted);
        line.Add("unwritten", record.Unwritten)
            .Add("summary_written", record.SummaryWritten)
            .Add("unfinished", JoinedNames(record.Unfinished))
            .Add("waiting", record.Waiting);
        AddShiftFields(line, crew, slots_);
        std::fputs(line.Line().c_str(), out_);
    } else {
        if (mode_ == TOutputMode::Live) Redraw();
        std::fprintf(out_, "%s\n", ShiftSummaryText(c, interrupted).c_str());
        SlotSummaries();
        if (!crew.Operator.empty() || !crew.Batch.empty())
            std::fprintf(out_, "  Оператор: %s; партия: %s.\n", crew.Operator.empty() ? "—" : crew.Operator.c_str(),
                         crew.Batch.empty() ? "—" : crew.Batch.c_str());
    }
    std::fflush(out_);
    // After the live lines' last drawing: nothing is drawn over them any more.
    for (const std::string& line : record.Lines) std::fprintf(errors_, "flasher-cli: %s\n", line.c_str());
    if (!record.UnwrittenLines.empty()) {
        std::fprintf(errors_, "flasher-cli: строки, которые не удалось записать в журнал:\n");
        for (const std::string& line : record.UnwrittenLines) std::fputs(line.c_str(), errors_);
    }
    std::fflush(errors_);
}

void TStationOutput::ShowCounters(const TStationCounters& counters)
{
    std::lock_guard guard(lock_);
    // Taken before a board that has been drawn since ended: the next look brings it.
    if (mode_ != TOutputMode::Live || counters.Total() + counters.Stopped < counters_.Total() + counters_.Stopped)
        return;
    bool moved = CountersText(counters) != CountersText(counters_);
    counters_ = counters;
    if (moved) Redraw();
}

void TStationOutput::ShowWaiting(size_t waiting)
{
    std::lock_guard guard(lock_);
    if (waiting == waiting_) return;
    waiting_ = waiting;
    if (mode_ == TOutputMode::Live) Redraw();
}

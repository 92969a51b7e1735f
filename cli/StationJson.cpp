#include "cli/StationJson.h"

#include "station/StationEventJson.h"
#include "station/StationRecord.h"
#include "util/JsonLine.h"

namespace {
// "A1 (14:36:20), A2 (14:36:25)"
std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}
}   // namespace

TStationJson::TStationJson(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors)
    : TStationOutput(std::move(header), std::move(slots), out, errors), events_(slots_)
{
}

void TStationJson::Put(const std::string& line)
{
    std::fputs(line.c_str(), out_);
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
        if (slot >= slots_.size()) continue;
        found.emplace_back();
        found.back().Add("slot", slots_[slot].Label).Add("socket", slots_[slot].Socket);
    }
    if (!found.empty())
        Put(TJsonLine().Add("event", "present").Add("slots", found).Add("program", start.ProgramPresent).Line());
}

void TStationJson::Event(const TViewEvent& event)
{
    if (std::string line = events_.Line(event); !line.empty()) Put(line);
}

void TStationJson::Skipped(uint64_t events) { Put(TEventJson::SkippedLine(events)); }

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
    AddShiftFields(line, end.Crew, end.Slots.empty() ? slots_ : end.Slots);
    Put(line.Line());
    SayRecordEnd(end.Record);
}

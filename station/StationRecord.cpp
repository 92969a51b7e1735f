/*
 * Turns a finished board and a finished shift into the JSON lines that the run log and the hook
 * take. It also derives the shift's exit status and its one-line summary in words.
 * StationRecordJson starts from RunRecord's shared fields and adds the station's own.
 * StationSummaryJson builds its line from nothing and shares the per-slot part through
 * AddShiftFields. Nothing here writes anywhere: each function returns a string or a number, and
 * the caller decides where it goes.
 */
#include "station/StationRecord.h"

#include "station/StationTexts.h"
#include "util/ExitStatus.h"
#include "util/HostName.h"
#include "util/RecordId.h"
#include "util/TextFormat.h"
#include "util/UtcTime.h"

const char* RecordOutcomeKey(const TBoardRecord& record)
{
    // Stopped and Refused are decided by the outcome alone. Every other outcome becomes "passed"
    // or "failed" according to Passed().
    if (record.Outcome == TOutcome::Stopped) return "stopped";
    if (record.Outcome == TOutcome::Refused) return "refused";
    return record.Passed() ? "passed" : "failed";
}

std::string StationRecordJson(const TRunFacts& facts, const std::string& station, const TBoardRecord& record)
{
    TJsonLine line = RunRecord(
        facts, {record.EndUtc, record.Device, record.UsbSerial, record.Outcome, record.Text, record.Seconds});
    // A record without an id gets a fresh one here, so building the line twice for such a record
    // gives two different ids.
    line.Add("id", record.Id.empty() ? NewRecordId() : record.Id).Add("station", station);
    line.Add("slot", record.Label).Add("socket", record.Socket).Add("start", record.StartUtc).Add("end", record.EndUtc);
    line.Add("outcome", RecordOutcomeKey(record)).Add("version", record.Version);
    // reason is the failure's code, whatever the outcome; percent and step are written as the
    // record holds them.
    line.Add("step", record.Step).Add("percent", record.Percent).Add("reason", FailureCode(record.Failure));
    line.Add("firmware_file_sha256", record.FirmwareFileSha256)
        .Add("operator", record.Operator)
        .Add("batch", record.Batch);
    line.Add("power_cycle", record.PowerCycle);
    line.Add("unit", record.Unit).Add("attempt", record.Attempt);
    return line.Line();
}

void AddShiftFields(TJsonLine& line, const TShiftCrew& crew, const std::vector<TSlotView>& slots)
{
    std::vector<TJsonLine> tallies;
    for (const TSlotView& view : slots) {
        // One nested object per slot, in the order of `slots`; an empty vector gives an empty
        // "slots" array.
        tallies.emplace_back();
        tallies.back().Add("slot", view.Label).Add("passed", view.Tally.Passed).Add("failed", view.Tally.Failed);
        tallies.back().Add("flagged", view.Tally.Flagged);
    }
    line.Add("operator", crew.Operator).Add("batch", crew.Batch).Add("slots", tallies);
}

std::string StationSummaryJson(const TRunFacts& facts, const std::string& station, const TStationCounters& counters,
                               int32_t unwritten, const TShiftCrew& crew, const std::vector<TSlotView>& slots)
{
    TJsonLine line;
    line.Add("time", UtcNow()).Add("host", HostName()).Add("station", station).Add("command", facts.Command);
    line.Add("event", "summary");
    line.Add("passed", counters.Passed).Add("failed", counters.Failed).Add("stopped", counters.Stopped);
    line.Add("refused", counters.Refused).Add("units", counters.UnitsTried).Add("first_pass", counters.UnitsFirstPass);
    line.Add("first_pass_yield", counters.FirstPassPercent());
    line.Add("yield", counters.YieldPercent()).Add("boards_per_hour", counters.BoardsPerHour());
    line.Add("seconds", counters.ShiftSeconds).Add("unwritten", unwritten);
    AddShiftFields(line, crew, slots);
    return line.Line();
}

int ShiftExitStatus(const TStationCounters& counters, bool recordComplete, bool interrupted)
{
    // The checks run in this order, so an incomplete record outweighs an interruption, and an
    // interruption outweighs failures. A shift that was interrupted and whose record is also
    // incomplete still ends with ExitRecordsUnwritten. Stopped boards on their own never make the
    // status nonzero.
    if (!recordComplete) return ExitRecordsUnwritten;
    if (interrupted) return ExitStatus(TOutcome::Stopped);
    return counters.Failed == 0 ? 0 : ExitStatus(counters.FirstFailure);
}

std::string ShiftSummaryText(const TStationCounters& c, bool interrupted)
{
    // The first-pass share appears only once UnitsTried is nonzero, and the rate per hour only
    // when BoardsPerHourKnown allows it. Yield and duration always appear, and " (прервана)" is
    // inserted right after the opening words.
    return std::string("Смена окончена") + (interrupted ? " (прервана)" : "") + ": годных " + std::to_string(c.Passed) +
           ", брак " + std::to_string(c.Failed) + ", остановлено " + std::to_string(c.Stopped) + ", доля годных " +
           DecimalText(c.YieldPercent()) + "%, " +
           (c.UnitsTried ? "с первого раза " + DecimalText(c.FirstPassPercent()) + "%, " : std::string()) +
           (BoardsPerHourKnown(c) ? DecimalText(c.BoardsPerHour()) + " плат в час, " : std::string()) +
           DurationText(c.ShiftSeconds) + ".";
}

/*
 * Builds a board's record and the shift's summary each as one JSON line, field by field through
 * TJsonLine's chained Add, for the run log and for the command that --on-result runs.
 */
#include "cli/StationRecord.h"

#include "util/ExitStatus.h"
#include "util/HostName.h"
#include "util/JsonLine.h"
#include "util/RecordId.h"
#include "util/UtcTime.h"

const char* RecordOutcomeKey(const TBoardRecord& record)
{
    // Stopped is tested first, so a stopped board is never called failed, whatever Passed() says.
    if (record.Outcome == TOutcome::Stopped) return "stopped";
    return record.Passed() ? "passed" : "failed";
}

std::string StationRecordJson(const TRunFacts& facts, const TBoardRecord& record)
{
    TJsonLine line;
    // The id comes from NewRecordId at each call; it is not kept in the record.
    line.Add("id", NewRecordId());
    // "time" is the board's end, the same value that "end" carries below.
    line.Add("time", record.EndUtc).Add("host", HostName()).Add("command", facts.Command).Add("port", record.Device);
    line.Add("firmware_sha256", facts.FirmwareSha256).Add("fonts_sha256", facts.FontsSha256);
    line.Add("exit", ExitStatus(record.Outcome)).Add("text", record.Text).Add("seconds", record.Seconds);
    line.Add("slot", record.Label).Add("socket", record.Socket).Add("start", record.StartUtc).Add("end", record.EndUtc);
    line.Add("outcome", RecordOutcomeKey(record)).Add("version", record.Version);
    return line.Line();
}

std::string StationSummaryJson(const TRunFacts& facts, const TStationCounters& counters)
{
    TJsonLine line;
    // The summary's time is the moment it is written, not the end of the shift.
    line.Add("time", UtcNow()).Add("host", HostName()).Add("command", facts.Command).Add("event", "summary");
    line.Add("passed", counters.Passed).Add("failed", counters.Failed).Add("stopped", counters.Stopped);
    line.Add("yield", counters.YieldPercent()).Add("boards_per_hour", counters.BoardsPerHour());
    line.Add("seconds", counters.ShiftSeconds);
    return line.Line();
}

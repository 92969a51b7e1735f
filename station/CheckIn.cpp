/*
 * Asks the factory whether a board may be programmed: the record so far becomes one JSON line fed
 * to the check-in hook through RunHook, and the hook's run is read back into an answer. That
 * answer is Allowed with an optional attempt number, Refused with a reason, or Down with what went
 * wrong.
 */
#include "station/CheckIn.h"

#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <algorithm>

namespace {
constexpr int MaxReason = 200;   // characters
constexpr int32_t MaxAttempt = 1000000;

std::string FirstLine(const std::string& output)
{
    // With no newline, find returns npos and substr keeps the whole output.
    std::string line = output.substr(0, output.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = TrimBlanks(line);
    // Only the check's words, never its control bytes, reach the tile and the record.
    std::replace_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return FitText(line, MaxReason);   // cut between characters, never inside a Cyrillic one
}

// At most seven digits, so stoi cannot overflow. "12" gives 12, while "0", "12a" and "1000001"
// give 0.
int32_t AttemptIn(const std::string& line)
{
    if (line.empty() || line.size() > 7 || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    int32_t n = std::stoi(line);
    return n >= 1 && n <= MaxAttempt ? n : 0;
}
}   // namespace

TCheckInAnswer CheckInAnswerOf(const THookRun& run)
{
    using K = TCheckInAnswer::TKind;
    // These are checked before the status: a run that timed out or was cut short is Down even if
    // it left a status.
    if (!run.Started) return {K::Down, "проверка не запустилась: " + run.Error, 0};
    if (run.TimedOut || run.CutShort) return {K::Down, "проверка не ответила вовремя", 0};
    std::string first = FirstLine(run.Output);
    // Exit 0 with no number on its first line lets the board go on with attempt 0.
    if (run.Status == 0) return {K::Allowed, {}, AttemptIn(first)};
    // An empty first line gets a default reason, so a refusal always has one.
    if (run.Status == 1) return {K::Refused, first.empty() ? std::string("завод отказал плате") : first, 0};
    // A negative status is shown as an end by signal. Status 2 with the line "db" gives "... (код
    // выхода 2): db".
    std::string status = run.Status < 0 ? "завершена сигналом" : "код выхода " + std::to_string(run.Status);
    return {K::Down, "проверка завершилась с ошибкой (" + status + ")" + (first.empty() ? "" : ": " + first), 0};
}

std::string CheckInInput(const std::string& station, const TBoardRecord& record)
{
    TJsonLine line;
    line.Add("unit", record.Unit).Add("slot", record.Label).Add("job", record.FirmwareFileSha256);
    line.Add("operator", record.Operator).Add("batch", record.Batch).Add("station", station);
    return line.Line();
}

TCheckInAnswer RunCheckIn(const TUnitEntry& units, const std::string& folder, const std::string& station,
                          const TBoardRecord& record, const THookCutOff& cutOff)
{
    return CheckInAnswerOf(RunHook(units.CheckIn, folder, CheckInInput(station, record), units.CheckInSeconds, cutOff));
}

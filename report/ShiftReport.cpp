/*
 * Turns station records, one JSON line at a time, into the report's figures. AddLine keeps each
 * board record and counts the lines it cannot use. Build groups the kept boards through YieldBy,
 * ranks failures by reason and step, and gathers cycle times per slot. Build only reads the kept
 * boards, so it can run after any number of lines.
 */
#include "report/ShiftReport.h"

#include "util/NaturalOrder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Returns empty both when the key is missing and when its value is not a string, so a numeric
// field reads as absent.
std::string Text(const nlohmann::json& record, const char* key)
{
    auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A refused board was never worked: it counts in none of the three.
void Count(TYieldRow& row, const std::string& outcome)
{
    row.Passed += outcome == "passed";
    row.Failed += outcome == "failed";
    row.Stopped += outcome == "stopped";
}

// The map sorts the rows in natural key order. A key whose boards were all refused still gets a
// row, with a total of zero. An empty `taken` lets every board in.
template <typename TBoardT>
std::vector<TYieldRow> YieldBy(const std::vector<TBoardT>& boards,
                               const std::function<std::string(const TBoardT&)>& key,
                               const std::function<bool(const TBoardT&)>& taken = {})
{
    std::map<std::string, TYieldRow, TNaturalOrder> rows;   // slot A2 before A10
    for (const TBoardT& board : boards) {
        if (taken && !taken(board)) continue;
        Count(rows[key(board)], board.Outcome);
    }
    std::vector<TYieldRow> sorted;
    for (auto& [name, row] : rows) {
        row.Key = name;
        sorted.push_back(row);
    }
    return sorted;
}

// The hour a record's time falls in, as the database's view writes it: "2026-12-11T14:00Z".
std::string HourOf(const std::string& utcTime)
{
    // Keeps the first 13 characters (the date and hour) and appends ":00Z". A time shorter than
    // that groups under the empty key.
    return utcTime.size() >= 13 ? utcTime.substr(0, 13) + ":00Z" : std::string();
}
}   // namespace

double TCycleRow::Quantile(double q) const
{
    if (Seconds.empty()) return 0;
    // Interpolates linearly between sorted neighbours: for Seconds {10, 20, 30, 40} and q = 0.5,
    // at = 1.5, below = 1 and above = 2, giving 20 + 10 × 0.5 = 25. For q = 1, above is clamped to
    // the last index, giving 40.
    double at = q * static_cast<double>(Seconds.size() - 1);
    size_t below = static_cast<size_t>(std::floor(at));
    size_t above = std::min(below + 1, Seconds.size() - 1);
    return Seconds[below] + (Seconds[above] - Seconds[below]) * (at - static_cast<double>(below));
}

void TReportBuilder::AddLine(const std::string& line)
{
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) return;
    // Parsed without exceptions: bad JSON yields a discarded value, which is not an object, so the
    // line counts as unreadable.
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object()) {
        ++unreadable_;
        return;
    }
    // The shift's summary and what became of a board's label follow the boards' lines: no boards.
    if (Text(record, "event") == "summary" || Text(record, "event") == "label") return;
    std::string outcome = Text(record, "outcome");
    // A board the factory's check-in refused was never worked: known, counted in neither, as the
    // station's summary does.
    if (outcome != "passed" && outcome != "failed" && outcome != "stopped" && outcome != "refused") {
        ++unreadable_;
        return;
    }
    std::string id = Text(record, "id");
    // A repeated id is dropped without counting. A record without an id is always kept, since it
    // cannot be matched.
    if (!id.empty() && !ids_.insert(id).second) return;
    TBoard board;
    board.Station = Text(record, "station");
    if (board.Station.empty()) board.Station = Text(record, "host");
    board.Slot = Text(record, "slot");
    board.UsbSerial = Text(record, "usb_serial");
    board.Operator = Text(record, "operator");
    board.Batch = Text(record, "batch");
    board.Time = Text(record, "time");
    board.Reason = Text(record, "reason");
    board.Step = Text(record, "step");
    board.Unit = Text(record, "unit");
    board.Outcome = outcome;
    // Attempt stays 0 unless the record carries an integer, which keeps such boards out of the
    // first-pass rows.
    if (auto attempt = record.find("attempt"); attempt != record.end() && attempt->is_number_integer())
        board.Attempt = attempt->get<int64_t>();
    if (auto seconds = record.find("seconds"); seconds != record.end() && seconds->is_number())
        board.Seconds = seconds->get<double>();
    boards_.push_back(std::move(board));
}

TShiftReport TReportBuilder::Build() const
{
    TShiftReport report;
    report.Unreadable = unreadable_;
    for (const TBoard& board : boards_) report.Stations.insert(board.Station);
    // With records from more than one station, the slot key carries the station, so slot A1 on two
    // benches stays two rows.
    bool several = report.Stations.size() > 1;
    using By = std::function<std::string(const TBoard&)>;
    By slot = [several](const TBoard& b) { return several ? b.Slot + " · " + b.Station : b.Slot; };
    report.Slots = YieldBy<TBoard>(boards_, slot);
    report.Adapters = YieldBy<TBoard>(boards_, [](const TBoard& b) { return b.UsbSerial; });
    report.Operators = YieldBy<TBoard>(boards_, [](const TBoard& b) { return b.Operator; });
    report.Batches = YieldBy<TBoard>(boards_, [](const TBoard& b) { return b.Batch; });
    report.Hours = YieldBy<TBoard>(boards_, [](const TBoard& b) { return HourOf(b.Time); });
    // The first-pass yield: each unit's first attempt, wherever it ran.
    report.FirstPass = YieldBy<TBoard>(
        boards_, [](const TBoard& b) { return b.Batch; },
        [](const TBoard& b) { return !b.Unit.empty() && b.Attempt == 1; });
    std::map<std::pair<std::string, std::string>, int32_t> reasons;
    std::map<std::string, std::vector<double>, TNaturalOrder> cycles;
    for (const TBoard& board : boards_) {
        Count(report.All, board.Outcome);
        if (board.Outcome == "failed") ++reasons[{board.Reason, board.Step}];
        // Cycle times gather only passed and failed boards, under the same slot key as the yield
        // rows.
        if (board.Outcome != "stopped" && board.Outcome != "refused") cycles[slot(board)].push_back(board.Seconds);
        // The earliest and latest times are found by comparing the time strings as text.
        if (report.From.empty() || board.Time < report.From) report.From = board.Time;
        report.To = std::max(report.To, board.Time);
    }
    for (const auto& [key, boards] : reasons) report.Reasons.push_back({key.first, key.second, boards});
    // The sort is stable, so reasons with equal counts keep the map's order by reason, then by
    // step.
    std::stable_sort(report.Reasons.begin(), report.Reasons.end(),
                     [](const TReasonRow& a, const TReasonRow& b) { return a.Boards > b.Boards; });
    for (auto& [name, seconds] : cycles) {
        std::sort(seconds.begin(), seconds.end());
        report.Cycles.push_back({name, seconds});
    }
    return report;
}

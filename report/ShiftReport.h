// The yield report's figures from station records (the run log's board lines, or the database's
// rows): yield per slot, per adapter, per operator, per batch and per hour, the failures by reason
// and step, the cycle time's spread per slot and the first-pass yield per batch. A board counts as
// the station's summary counts it: passed or failed; a stopped board is in neither. A record given
// twice (one log named twice, a record in a spool and in the log) counts once, by its id, as the
// database keeps it once.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct TYieldRow {
    std::string Key;   // the slot ("A1"; "A1 · bench-2" when the records come from several stations) ...
    int32_t Passed = 0;
    int32_t Failed = 0;
    int32_t Stopped = 0;
    int32_t Total() const { return Passed + Failed; }
    // As the station's summary has it: passed share of passed and failed, in %; 0 without boards.
    double YieldPercent() const { return Total() ? 100.0 * Passed / Total() : 0.0; }
};

struct TReasonRow {
    std::string Reason;   // util/FailureReason.h's code
    std::string Step;     // where the work was
    int32_t Boards = 0;
};

struct TCycleRow {
    std::string Slot;
    std::vector<double> Seconds;   // sorted, passed and failed boards'
    double Quantile(double q) const;
};

struct TShiftReport {
    TYieldRow All;
    std::vector<TYieldRow> Slots, Adapters, Operators, Batches, Hours, FirstPass;
    std::vector<TReasonRow> Reasons;   // most boards first (a Pareto's order)
    std::vector<TCycleRow> Cycles;
    std::set<std::string> Stations;
    std::string From, To;     // the first and last board's time, UTC
    int32_t Unreadable = 0;   // lines that are not board records (summaries not counted)
};

// Takes records one at a time, then makes the report.
class TReportBuilder {
public:
    // One line of a run log (or a record's JSON text): a board's record is taken, a shift's summary
    // passed over, anything else counted unreadable.
    void AddLine(const std::string& line);
    TShiftReport Build() const;

private:
    struct TBoard {
        std::string Station, Slot, UsbSerial, Operator, Batch, Reason, Step, Unit, Time, Outcome;
        int64_t Attempt = 0;
        double Seconds = 0;
    };
    std::vector<TBoard> boards_;
    std::set<std::string> ids_;
    int32_t unreadable_ = 0;
};


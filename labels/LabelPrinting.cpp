/*
 * Turns each finished board into a printed label and a run-log line. TLabelPrinting holds a TImpl
 * that is a station sink; Start runs it on a TSinkThread fed by the station view. For each Board
 * event, the record is rebuilt as its run-log JSON, reduced to label fields, filled into the
 * template and sent to the printer. Each outcome is written through the log callback and then
 * reported to the view as a record event; a failure carries a reprint command. Load must run
 * before Start so the template holds text, and Finish, also called by the destructor, waits up to
 * FinishMs for labels still printing.
 */
#include "labels/LabelPrinting.h"

#include "labels/LabelPrinter.h"
#include "station/SinkThread.h"
#include "station/StationRecord.h"
#include "util/JsonLine.h"
#include "util/LocalTime.h"
#include "util/UtcTime.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace {
// How long the shift's end waits for the labels still to print.
constexpr int32_t FinishMs = static_cast<int32_t>(LabelSendSeconds * 1000) + 5000;

// Gives the key's string value, or empty when the key is missing or not a string, so a malformed
// record yields empty fields rather than an exception.
std::string Text(const nlohmann::json& record, const char* key)
{
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

// "A1 (14:36:20)": the board as the operator knows it.
std::string BoardName(const TLabelFields& fields) { return fields.at("slot") + " (" + fields.at("time") + ")"; }

// The entry's printer text is parsed on every print. A bad address becomes WrongContents with the
// parser's reason, and nothing is sent.
TMaybeProblem PrintFields(const TLabelEntry& entry, const TLabelTemplate& shape, const TLabelFields& fields)
{
    TPrinterAddress printer;
    std::string reason;
    if (!ParsePrinterAddress(entry.Printer, printer, reason)) return TProblem(TProblemKind::WrongContents, reason);
    return SendLabel(printer, shape.Fill(fields));
}
}   // namespace

TLabelFields LabelFieldsOf(const std::string& recordLine)
{
    // Parsing with exceptions off turns bad JSON into a discarded value. That value is not an
    // object, so the record becomes empty and every field comes out as an empty string.
    nlohmann::json record = nlohmann::json::parse(recordLine, nullptr, false);
    if (!record.is_object()) record = nlohmann::json::object();
    TLabelFields fields;
    for (const char* key : {"unit", "id", "version", "firmware_file_sha256", "batch", "operator", "slot"})
        fields[key] = Text(record, key);
    // Takes the first 12 characters of the hash. A shorter hash is kept whole, and an empty one
    // stays empty.
    fields["firmware_short"] = fields["firmware_file_sha256"].substr(0, 12);
    int64_t seconds = 0;
    // Both keys exist even when "end" is missing or unparsable, which BoardName's at("time")
    // relies on; "slot" is always set by the loop above.
    fields["date"] = fields["time"] = "";
    if (UtcSeconds(Text(record, "end"), seconds)) {
        int32_t offset = 0;
        TSystemTime t = LocalTimeAt(seconds, offset);
        char date[32], time[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
        fields["date"] = date;
        fields["time"] = time;
    }
    return fields;
}

// "label" is "printed" exactly when `reason` is empty. "label_reason" is written either way, empty
// on success.
std::string LabelLogLine(const std::string& station, const std::string& slot, const std::string& id,
                         const std::string& reason)
{
    TJsonLine line;
    line.Add("time", UtcNow()).Add("station", station).Add("event", "label").Add("slot", slot).Add("record", id);
    line.Add("label", reason.empty() ? "printed" : "failed").Add("label_reason", reason);
    return line.Line();
}

// The sink the thread calls. Its fields are set by the constructor and Load, before Start hands it
// to the thread, and are only read by Event afterwards.
struct TLabelPrinting::TImpl : public TStationSink {
    std::shared_ptr<TStationView> View;
    TLabelEntry Entry;
    std::string Station;
    std::function<void(const std::string&)> ToLog;
    TLabelTemplate Shape;
    std::unique_ptr<TSinkThread> Thread;

    // Only Board events count. A Stopped board never gets a label, and a board that did not pass
    // gets one only when Entry.All is set. The print runs inside this call, so it blocks for up to
    // the send limit.
    void Event(const TViewEvent& event) override
    {
        if (event.Kind != TViewEventKind::Board) return;
        const TBoardRecord& record = event.View.Last;
        if (record.Outcome == TOutcome::Stopped || (!record.Passed() && !Entry.All)) return;
        // Builds the same JSON line the run log holds for this record, so live printing and
        // ReprintLabel fill the template from identical fields.
        TLabelFields fields = LabelFieldsOf(StationRecordJson({"station", {}, {}}, Station, record));
        TMaybeProblem failed = PrintFields(Entry, Shape, fields);
        std::string reason = failed ? failed->Reason() : std::string();
        // The log line is written for success and failure alike, before the view hears of it.
        ToLog(LabelLogLine(Station, record.Label, record.Id, reason));
        if (!failed) {
            View->RecordNoticed({TRecordEvent::LabelPrinted,
                                 record.Label,
                                 "этикетка платы " + BoardName(fields) + " напечатана",
                                 {},
                                 0});
            return;
        }
        // The failure notice carries the reason in its own field, plus a reprint command naming
        // the record's id.
        View->RecordNoticed({TRecordEvent::LabelFailed, record.Label,
                             "этикетка платы " + BoardName(fields) + " не напечатана: " + reason +
                                 "\nнапечатать снова: flasher-cli station ФАЙЛ --reprint " + record.Id,
                             reason, 0});
    }
    void Skipped(uint64_t) override {}
    void Show(const TViewSnapshot&) override {}
};

// Only stores its arguments; the template stays empty until Load.
TLabelPrinting::TLabelPrinting(std::shared_ptr<TStationView> view, TLabelEntry label, std::string station,
                               std::function<void(const std::string&)> toLog)
    : impl_(std::make_shared<TImpl>())
{
    impl_->View = std::move(view);
    impl_->Entry = std::move(label);
    impl_->Station = std::move(station);
    impl_->ToLog = std::move(toLog);
}

TLabelPrinting::~TLabelPrinting() { Finish(); }

// On a build without label printing, this refuses before touching the template. Template errors
// carry the template's path.
TMaybeProblem TLabelPrinting::Load()
{
    if (!LabelPrintingAvailable())
        return TProblem(TProblemKind::Other, "[Label]: печать этикеток в этой сборке недоступна (она есть в Linux)");
    return impl_->Shape.Load(impl_->Entry.Template);
}

void TLabelPrinting::Start()
{
    impl_->Thread = std::make_unique<TSinkThread>(impl_->View, impl_);
    impl_->Thread->Start();
}

// Does nothing without a thread, so a second call, or the destructor after an explicit Finish,
// returns at once. The wait is the send limit plus 5 s, 15000 ms.
void TLabelPrinting::Finish()
{
    if (!impl_->Thread) return;
    impl_->Thread->Finish({}, FinishMs);
    impl_->Thread.reset();
}

// Scans the log from the top and prints from the first object line whose "id" matches and whose
// "slot" is non-empty. Label lines store the id under "record", so they never match. `slot` is set
// before printing, even when the print then fails.
TMaybeProblem ReprintLabel(const TLabelEntry& label, const std::string& logPath, const std::string& id,
                           std::string& slot)
{
    TLabelTemplate shape;
    // The template is read before the log, so a bad template is reported even when the log is
    // fine.
    if (TMaybeProblem refused = shape.Load(label.Template)) return refused;
    std::ifstream log(logPath);
    if (!log) return TProblem(TProblemKind::Missing, "журнал " + logPath + " не открывается");
    std::string line;
    while (std::getline(log, line)) {
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || Text(record, "id") != id || Text(record, "slot").empty()) continue;
        slot = Text(record, "slot");
        return PrintFields(label, shape, LabelFieldsOf(line));
    }
    return TProblem(TProblemKind::Missing, "в журнале " + logPath + " нет записи платы " + id);
}

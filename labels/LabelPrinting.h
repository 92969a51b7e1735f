// A label for every good board (or every board, Print=all): a sink over the station's view on a
// thread of its own. When a board ends, its record is filled into the template and sent to the
// printer; a print that fails never fails the board. What became of it is said for the board's slot
// (the slot's log, the lines, the JSON) and follows the board's line in the run log as a line of
// its own: {"event":"label","record":ID,"slot":..,"label":"printed"|"failed","label_reason":..}.
// `flasher-cli station FILE --reprint ID` prints a board's label again from the run log.
//
//   TLabelPrinting labels(view, file.Label, StationNameOf(file), [&](auto& line) { recorder.AppendToLog(line); });
//   if (TMaybeProblem refused = labels.Load()) ...   // before the shift
//   labels.Start();  ... the shift ...  labels.Finish();
#pragma once

#include "labels/LabelTemplate.h"
#include "station/LineDevices.h"
#include "station/StationView.h"
#include "util/Problem.h"

#include <functional>
#include <memory>
#include <string>

// The fields of a record's run-log line (its JSON): date and time are the board's end in local time.
TLabelFields LabelFieldsOf(const std::string& recordLine);

// The run log's line that says what became of a record's label; `reason` empty when printed.
std::string LabelLogLine(const std::string& station, const std::string& slot, const std::string& id,
                         const std::string& reason);

class TLabelPrinting {
public:
    TLabelPrinting(std::shared_ptr<TStationView> view, TLabelEntry label, std::string station,
                   std::function<void(const std::string&)> toLog);
    ~TLabelPrinting();
    TLabelPrinting(const TLabelPrinting&) = delete;
    TLabelPrinting& operator=(const TLabelPrinting&) = delete;

    // The template read and the printer checked; empty when labels can be printed.
    TMaybeProblem Load();
    void Start();
    // The labels of the boards ended so far printed (within the send's time each), the thread ended.
    void Finish();

private:
    struct TImpl;
    std::shared_ptr<TImpl> impl_;
};

// Prints the label of the record `id` in `logPath` again. Empty when printed; otherwise why not.
TMaybeProblem ReprintLabel(const TLabelEntry& label, const std::string& logPath, const std::string& id,
                           std::string& slot);

// A station board's record as one JSON object: the run log's line (--log) and what --on-result's
// command reads on its stdin. The shift's summary likewise.
#pragma once

#include "cli/Json.h"
#include "cli/RunLog.h"
#include "station/Station.h"

#include <string>
#include <vector>

// "passed", "failed" or "stopped"
const char* RecordOutcomeKey(const TBoardRecord& record);

// The board's line: the run log's fields (time, host, command, port, usb_serial, firmware_sha256,
// fonts_sha256, exit, text, seconds) and the station's (slot, socket, start, end, outcome, version,
// firmware_file_sha256, operator, batch). firmware_sha256 is the image's, firmware_file_sha256
// the firmware file's as sha256sum prints it.
std::string StationRecordJson(const TRunFacts& facts, const TBoardRecord& record);

// The shift's summary line: passed, failed, stopped, yield, boards_per_hour, seconds, and the
// shift's own (AddShiftFields).
std::string StationSummaryJson(const TRunFacts& facts, const TStationCounters& counters, const TShiftCrew& crew,
                               const std::vector<TSlotView>& slots);
// operator, batch, and slots: each slot's passed, failed and flagged.
void AddShiftFields(TJsonLine& line, const TShiftCrew& crew, const std::vector<TSlotView>& slots);

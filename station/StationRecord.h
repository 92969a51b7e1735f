// A station board's record as one JSON line, the same whichever front end ran the shift: the run
// log's line and what the hook reads on its stdin. The shift's summary likewise.
#pragma once

#include "station/Station.h"
#include "util/RunRecord.h"

#include <string>
#include <vector>

// "passed", "failed" or "stopped"
const char* RecordOutcomeKey(const TBoardRecord& record);

// The board's line: its id (util/RecordId.h), the usual fields (time, host, command, port, usb_serial,
// firmware_sha256, fonts_sha256, exit, text, seconds) and the station's (slot, socket, start, end,
// outcome, version, step, percent, reason, firmware_file_sha256, operator, batch) and the station's
// name (station); unit and attempt ("" and 0 when the board had no unit code). reason is the failure's code (util/FailureReason.h), empty for a passed board;
// percent -1 where no gauge ran. firmware_sha256 is the image's,
// firmware_file_sha256 the firmware file's as sha256sum prints it.
std::string StationRecordJson(const TRunFacts& facts, const std::string& station, const TBoardRecord& record);

// The shift's summary line: passed, failed, stopped, yield, boards_per_hour, seconds, how many
// board records the log had not taken when it was written (unwritten), and the shift's own
// (AddShiftFields).
std::string StationSummaryJson(const TRunFacts& facts, const std::string& station, const TStationCounters& counters,
                               int32_t unwritten, const TShiftCrew& crew, const std::vector<TSlotView>& slots);
// operator, batch, and slots: each slot's passed, failed and flagged.
void AddShiftFields(TJsonLine& line, const TShiftCrew& crew, const std::vector<TSlotView>& slots);

// The status a shift ends with, the same for both front ends: 7 (ExitRecordsUnwritten) when its
// record is not whole, else 130 when it was interrupted, else the first failed board's, else 0.
int ShiftExitStatus(const TStationCounters& counters, bool recordComplete, bool interrupted);

// The shift's summary in words, the same in a terminal and in the window: "Смена окончена: годных 4,
// брак 1, остановлено 0, доля годных 80%, 42 плат в час, 0:07:09." ("(прервана)" when stopped).
std::string ShiftSummaryText(const TStationCounters& counters, bool interrupted);

// What `flasher-cli station` prints while the shift runs: one sink over the station's view per way
// of printing, each fed on a thread of its own (station/SinkThread.h), so a paused terminal or a
// pipe nobody reads holds up nothing but itself.
//   - LiveScreen (a terminal): a header with the job and the counters and one live line per slot,
//     each cut to the terminal's width, redrawn in place;
//   - StationLines (a pipe): one line per state change, per board and per flag raised or cleared;
//   - StationJson (--json): one object for each of them, and the summary.
// What became of a board's record is said above the live lines on a terminal, on stderr in a pipe,
// as a "record" event with --json.
#pragma once

#include "cli/BoardOutput.h"
#include "station/Station.h"
#include "station/StationRecorder.h"
#include "station/StationView.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// What the station says once at its start.
struct TStationStart {
    std::string Warning;              // what the job would fail that it need not
    std::vector<std::string> Notes;   // programs that take new ports (stderr; JSON: note events)
    std::vector<size_t> Present;      // slots found holding a board
    bool ProgramPresent = false;      // whether those are programmed
};

// How the shift ended, for its summary.
struct TShiftEnd {
    TStationCounters Counters;
    bool Interrupted = false;
    TShiftRecordEnd Record;
    TShiftCrew Crew;
    std::vector<TSlotView> Slots;
};

class TStationOutput : public TStationSink {
public:
    // `header`: the job's line (firmware name and SHA-256 prefix).
    TStationOutput(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors);

    // The start: the job, the warning, the slots, the notes and the slots holding a board.
    virtual void Begin(const TStationStart& start) = 0;
    // Once the shift is over: its summary with what became of the record.
    virtual void Summary(const TShiftEnd& end) = 0;

protected:
    // "Платы в гнёздах при запуске: A1, A3. ..." in words; nothing without such slots.
    std::string PresentText(const TStationStart& start) const;
    // The text summary's lines: the counts, each slot's, the crew.
    void SayTextSummary(const TShiftEnd& end);
    // What the record left to say, on stderr, after everything on stdout.
    void SayRecordEnd(const TShiftRecordEnd& record);
    void SayNotes(const std::vector<std::string>& notes);

    std::string header_;
    std::vector<TSlotView> slots_;
    std::FILE* out_;
    std::FILE* errors_;
};

std::unique_ptr<TStationOutput> MakeStationOutput(TOutputMode mode, std::string header, std::vector<TSlotView> slots,
                                                  std::FILE* out = stdout, std::FILE* errors = stderr);

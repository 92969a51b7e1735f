// What `flasher-cli station` prints while the shift runs. On a terminal: a header with the job and
// the counters and one live line per slot (label, state, its boards passed and failed, step, %,
// rate, time left, last result, the flag of a slot that keeps failing), redrawn in place. In a
// pipe: one line per state change, per board and per flag raised or cleared, each starting with
// the slot's label. With --json: one object for each of them, and the summary. What became of a
// board's record (a line the run log did not take, a hook that failed) is said above the live
// lines on a terminal, on stderr in a pipe, as a "record" event with --json.
#pragma once

#include "cli/BoardOutput.h"
#include "station/Station.h"
#include "station/StationRecorder.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class TStationOutput : public TStationObserver, public TRecordObserver {
public:
    // `header`: the job's line (firmware name and SHA-256 prefix).
    TStationOutput(TOutputMode mode, std::string header, std::vector<TSlotView> slots, std::FILE* out = stdout,
                   std::FILE* errors = stderr);

    void SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view) override;
    void BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters) override;
    void RecordNoticed(const TRecordNotice& notice) override;

    // The start: the job, what the station warns of, the slots, and what it says once at its
    // start: `notes` on programs that take new ports (stderr; JSON: note events) and the slots
    // found holding a board (`present`), programmed only when `programPresent`. Once the shift is
    // over, its summary with what became of the record.
    void Begin(const std::string& warning = {}, const std::vector<std::string>& notes = {},
               const std::vector<size_t>& present = {}, bool programPresent = false);
    void Summary(const TStationCounters& counters, bool interrupted, const TShiftRecordEnd& record,
                 const TShiftCrew& crew = {});
    // The counters as the core has them now: on a terminal the header's figures follow the shift's
    // time as the summary's do (one computation, TStationCounters).
    void ShowCounters(const TStationCounters& counters);
    // How many records wait for the hook after it did not take them: beside the counters while any wait.
    void ShowWaiting(size_t waiting);

private:
    void Redraw();   // live mode, locked by the caller
    void SayStartNotes(const std::vector<std::string>& notes, const std::vector<size_t>& present, bool program);
    std::string CountersText(const TStationCounters& counters) const;
    std::string SlotLine(const TSlotView& view, int width) const;
    // A slot's flag raised or cleared by the board that ended (`before`: its tally until then).
    void FlagChanged(const TSlotView& view, const TSlotTally& before);
    void SlotSummaries();

    TOutputMode mode_;
    std::string header_;
    std::vector<TSlotView> slots_;
    std::FILE* out_;
    std::FILE* errors_;
    std::mutex lock_;
    TStationCounters counters_;
    size_t drawnLines_ = 0;
    size_t waiting_ = 0;
};

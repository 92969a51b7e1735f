// The station on a terminal: the job's header (up to two rows), the counters and one row per slot,
// redrawn in place. Every row fits the terminal's width, cut with "…" where it must, so a redraw
// moves back over exactly the rows it drew and leaves nothing behind. What became of a record is
// printed above the rows, which are drawn again below it.
#pragma once

#include "cli/StationOutput.h"

class TLiveScreen : public TStationOutput {
public:
    // `columns`: the terminal's width; 0 reads it from `out` (and again on a resize), and no
    // terminal there means rows as long as they come.
    TLiveScreen(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors, int columns = 0);

    void Begin(const TStationStart& start) override;
    void Summary(const TShiftEnd& end) override;
    void Event(const TViewEvent& event) override;
    void Skipped(uint64_t events) override;
    void Show(const TViewSnapshot& now) override;

    // The rows as they would be drawn now, for `columns` (0: uncut).
    std::vector<std::string> Rows(int columns) const;

private:
    void Draw(bool always = false);
    // `text` above the live rows, which are drawn again below it.
    void SayAbove(const std::string& text);
    std::string SlotLine(const TSlotView& view, int labelWidth) const;

    bool fixedColumns_;
    int columns_;
    TStationCounters counters_;
    size_t waiting_ = 0;
    TScanNews scan_;
    size_t drawnRows_ = 0;
    std::vector<std::string> drawn_;
};

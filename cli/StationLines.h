// The station in a pipe: one line per state change, per board and per flag raised or cleared, each
// starting with the slot's label; what became of a record on stderr.
#pragma once

#include "cli/StationOutput.h"

class TStationLines : public TStationOutput {
public:
    TStationLines(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors);

    void Begin(const TStationStart& start) override;
    void Summary(const TShiftEnd& end) override;
    void Event(const TViewEvent& event) override;
    void Skipped(uint64_t events) override;
    void Show(const TViewSnapshot& now) override;

private:
    void SayState(const TViewEvent& event);
    void SayBoard(const TViewEvent& event);
    void SayFlag(const TSlotView& view);

    std::vector<TSlotState> said_;   // the state each slot's lines have said last
    size_t waiting_ = 0;
};

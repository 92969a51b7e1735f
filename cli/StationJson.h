// The station with --json: one object per state change, board, flag, record's fate and note, and
// the summary.
#pragma once

#include "cli/StationOutput.h"

class TStationJson : public TStationOutput {
public:
    TStationJson(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors);

    void Begin(const TStationStart& start) override;
    void Summary(const TShiftEnd& end) override;
    void Event(const TViewEvent& event) override;
    void Skipped(uint64_t events) override;
    void Show(const TViewSnapshot&) override {}

private:
    void SayState(const TViewEvent& event);
    void SayBoard(const TViewEvent& event);
    void SayFlag(const TSlotView& view);
    void SayRecord(const TRecordNotice& notice);
    void SayScan(const TScanNews& news);
    void Put(const std::string& line);

    std::vector<TSlotState> said_;   // the state each slot's events have said last
};

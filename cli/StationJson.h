// The station with --json: one object per state change, board, flag, record's fate and note, and
// the summary.
#pragma once

#include "cli/StationOutput.h"
#include "station/StationEventJson.h"

class TStationJson : public TStationOutput {
public:
    TStationJson(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors);

    void Begin(const TStationStart& start) override;
    void Summary(const TShiftEnd& end) override;
    void Event(const TViewEvent& event) override;
    void Skipped(uint64_t events) override;
    void Show(const TViewSnapshot&) override {}

private:
    void Put(const std::string& line);

    TEventJson events_;
};

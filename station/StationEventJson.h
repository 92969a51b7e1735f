// The station's events as JSON objects, one per line: what `flasher-cli station --json` prints and
// what the status page streams, written once so both say the same. A slot's state is said when it
// changes (a reader keeps the state each slot said last), a board's end with the counters after it,
// a flag raised or cleared, a record's fate; steps and messages come with the states.
#pragma once

#include "station/StationView.h"

#include <cstdint>
#include <string>
#include <vector>

class TEventJson {
public:
    explicit TEventJson(const std::vector<TSlotView>& slots);

    // The event's line, or empty when it says nothing new (a state the slot said already, a step).
    std::string Line(const TViewEvent& event);
    // {"event":"skipped","events":N,"text":...}
    static std::string SkippedLine(uint64_t events);

private:
    std::string StateLine(const TViewEvent& event);
    std::string BoardLine(const TViewEvent& event);
    std::string ScanLine(const TScanNews& news) const;

    std::vector<TSlotState> said_;   // the state each slot's events have said last
    std::vector<std::string> labels_;
};


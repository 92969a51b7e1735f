// What the lamps and the buzzer say, as plain functions of what the station's view shows: the
// sink (SignalLights.h) only drives the outputs they name, so every rule is checked by a table.
#pragma once

#include "station/LineDevices.h"
#include "station/StationView.h"

#include <cstdint>
#include <map>
#include <vector>

// The stack light: green while every slot is fine; yellow while a board waits for the operator
// (a finished or refused board to pull, a code to scan); red while a failed board is in its slot, a slot is flagged or the
// records have waited too long; off once the station has ended.
enum class TTower { Off, Green, Yellow, Red };
// "off", "green", "yellow", "red": SignalCommand's argument and AtEnd's value.
const char* TowerKey(TTower tower);
TTower TowerOfKey(const std::string& key);

// A slot's lamp: green passed, red failed (or flagged), blinking green while it works.
enum class TSlotLamp { Off, Green, Red, Blink };

struct TSignalState {
    TTower Tower = TTower::Off;
    std::vector<TSlotLamp> Slots;
    bool operator==(const TSignalState&) const = default;
};

// `overdue`: records have waited for the hook longer than the file allows.
TSignalState SignalStateOf(const TViewSnapshot& now, bool overdue);

// A buzz an event asks for: short for a board that failed (a final failure: a stopped board is
// none) or a scanned code refused, long for a slot flagged.
enum class TBuzz { None, Short, Long };
TBuzz BuzzOf(const TViewEvent& event);
// How long each sounds, in the clock's ticks.
constexpr int64_t ShortBuzzMs = 300;
constexpr int64_t LongBuzzMs = 2000;

// The coils for `state` as `signals` maps them: `blinkOn` the phase of the blinking lamps,
// `buzzing` the buzzer. An output the file does not name has no coil here.
std::map<int32_t, bool> CoilsOf(const TSignalState& state, bool blinkOn, bool buzzing, const TSignalsEntry& entry);

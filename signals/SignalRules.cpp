/*
 * Turns the station view into signals: a snapshot becomes a tower colour and one lamp per slot, an
 * event becomes a buzz, and a state with its blink phase and buzzer flag becomes a coil map
 * holding every output the entry names.
 */
#include "signals/SignalRules.h"

#include <algorithm>

const char* TowerKey(TTower tower)
{
    switch (tower) {
    case TTower::Off: return "off";
    case TTower::Green: return "green";
    case TTower::Yellow: return "yellow";
    case TTower::Red: return "red";
    }
    // Reached only for a value outside the four enumerators; it falls back to "off".
    return "off";
}

TTower TowerOfKey(const std::string& key)
{
    // Off is left out of the search, so "off" and any unknown key both end here as Off.
    for (TTower tower : {TTower::Green, TTower::Yellow, TTower::Red})
        if (key == TowerKey(tower)) return tower;
    return TTower::Off;
}

namespace {
bool WaitsForOperator(TSlotState state)
{
    return state == TSlotState::Passed || state == TSlotState::Stopped || state == TSlotState::Busy ||
           state == TSlotState::Present || state == TSlotState::Waiting || state == TSlotState::NoCode ||
           state == TSlotState::Refused;
}

// Settling and Working blink and Passed and Failed have fixed colours; every other state is red
// only while its tally is flagged.
TSlotLamp LampOf(const TSlotView& slot)
{
    switch (slot.State) {
    case TSlotState::Settling:
    case TSlotState::Working: return TSlotLamp::Blink;
    case TSlotState::Passed: return TSlotLamp::Green;
    case TSlotState::Failed: return TSlotLamp::Red;
    default: return slot.Tally.Flagged ? TSlotLamp::Red : TSlotLamp::Off;
    }
}
}   // namespace

// Red beats yellow, which beats green. Slots Passed and Working give Yellow, because Passed waits
// for the operator; adding a Failed slot gives Red; no slots and not overdue give Green.
TSignalState SignalStateOf(const TViewSnapshot& now, bool overdue)
{
    TSignalState state;
    bool red = overdue, yellow = false;
    for (const TSlotView& slot : now.Slots) {
        state.Slots.push_back(LampOf(slot));
        red = red || slot.State == TSlotState::Failed || slot.Tally.Flagged;
        yellow = yellow || WaitsForOperator(slot.State);
    }
    state.Tower = red ? TTower::Red : yellow ? TTower::Yellow : TTower::Green;
    return state;
}

TBuzz BuzzOf(const TViewEvent& event)
{
    if (event.Kind == TViewEventKind::Flag && event.View.Tally.Flagged) return TBuzz::Long;
    if (event.Kind == TViewEventKind::Scan && event.Scan.Answer.Kind == TScanKind::Refused) return TBuzz::Short;
    if (event.Kind == TViewEventKind::Board && !event.View.Last.Passed() &&
        event.View.Last.Outcome != TOutcome::Stopped)
        return TBuzz::Short;
    return TBuzz::None;
}

std::map<int32_t, bool> CoilsOf(const TSignalState& state, bool blinkOn, bool buzzing, const TSignalsEntry& entry)
{
    std::map<int32_t, bool> coils;
    auto set = [&](int32_t coil, bool on) {
        // A negative coil number means the output is not wired, so it gets no entry in the map.
        if (coil >= 0) coils[coil] = on;
    };
    set(entry.Green, state.Tower == TTower::Green);
    set(entry.Yellow, state.Tower == TTower::Yellow);
    set(entry.Red, state.Tower == TTower::Red);
    set(entry.Buzzer, buzzing);
    // A negative SlotLamps means the slots have no lamps; only the tower and buzzer coils are set.
    if (entry.SlotLamps < 0) return coils;
    for (size_t slot = 0; slot < state.Slots.size(); ++slot) {
        // Each slot takes two consecutive coils, green then red: with SlotLamps 10, slot 2 uses
        // coils 14 and 15. A blinking lamp lights its green coil only in the on phase.
        int32_t green = entry.SlotLamps + static_cast<int32_t>(2 * slot);
        TSlotLamp lamp = state.Slots[slot];
        set(green, lamp == TSlotLamp::Green || (lamp == TSlotLamp::Blink && blinkOn));
        set(green + 1, lamp == TSlotLamp::Red);
    }
    return coils;
}

// The lamps' rules as a table: what the view shows, what the tower, the slot lamps and the coils say.
#include "signals/SignalRules.h"

#include <gtest/gtest.h>

namespace {
// Flagged defaults to false, so a row can write just {S::Idle}.
struct TSlotCase {
    TSlotState State;
    bool Flagged = false;
};

// Lamps lists the expected lamp of each slot in slot order; Name becomes the gtest case name, so
// it must be letters, digits and underscores only.
struct TTowerCase {
    const char* Name;
    std::vector<TSlotCase> Slots;
    bool Overdue;
    TTower Tower;
    std::vector<TSlotLamp> Lamps;
};

// Only each slot's state and its tally's flag are set; every other field keeps its default.
TViewSnapshot SnapshotOf(const std::vector<TSlotCase>& slots)
{
    TViewSnapshot now;
    for (const TSlotCase& slot : slots) {
        now.Slots.emplace_back();
        now.Slots.back().State = slot.State;
        now.Slots.back().Tally.Flagged = slot.Flagged;
    }
    return now;
}

class TowerTest : public testing::TestWithParam<TTowerCase> {};

TEST_P(TowerTest, ShowsTheStationsState)
{
    const TTowerCase& c = GetParam();
    TSignalState state = SignalStateOf(SnapshotOf(c.Slots), c.Overdue);
    // The expected key is made a std::string so the keys are compared as text.
    EXPECT_EQ(TowerKey(state.Tower), std::string(TowerKey(c.Tower)));
    EXPECT_EQ(state.Slots, c.Lamps);
}

using S = TSlotState;
using L = TSlotLamp;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, TowerTest, testing::Values(
    TTowerCase{"AllIdle",            {{S::Idle}, {S::Idle}},                false, TTower::Green,  {L::Off, L::Off}},
    TTowerCase{"Working",            {{S::Settling}, {S::Working}},         false, TTower::Green,  {L::Blink, L::Blink}},
    TTowerCase{"PassedWaitsToPull",  {{S::Passed}, {S::Working}},           false, TTower::Yellow, {L::Green, L::Blink}},
    TTowerCase{"LeftInAtStart",      {{S::Present}, {S::Idle}},             false, TTower::Yellow, {L::Off, L::Off}},
    TTowerCase{"PortHeldElsewhere",  {{S::Busy}},                           false, TTower::Yellow, {L::Off}},
    TTowerCase{"BoardWaitsForCode",  {{S::Waiting}, {S::Working}},          false, TTower::Yellow, {L::Off, L::Blink}},
    TTowerCase{"BoardLeftWithoutCode", {{S::NoCode}},                       false, TTower::Yellow, {L::Off}},
    TTowerCase{"BoardRefused",       {{S::Refused}},                        false, TTower::Yellow, {L::Off}},
    TTowerCase{"FailedInItsSlot",    {{S::Failed}, {S::Passed}},            false, TTower::Red,    {L::Red, L::Green}},
    TTowerCase{"FlaggedEmptySlot",   {{S::Idle, true}, {S::Idle}},          false, TTower::Red,    {L::Red, L::Off}},
    TTowerCase{"FlaggedSlotWorking", {{S::Working, true}},                  false, TTower::Red,    {L::Blink}},
    TTowerCase{"RecordsOverdue",     {{S::Idle}},                           true,  TTower::Red,    {L::Off}}),
    [](const auto& info) { return info.param.Name; });
// clang-format on

TViewEvent BoardEvent(TOutcome outcome)
{
    // Only the kind and the last outcome are set, which is all BuzzOf is given to decide on.
    TViewEvent event;
    event.Kind = TViewEventKind::Board;
    event.View.Last.Outcome = outcome;
    return event;
}

TEST(Buzzer, ShortForAFailedBoardLongForAFlagNoneForAStoppedOrPassedOne)
{
    EXPECT_EQ(BuzzOf(BoardEvent(TOutcome::LinkLost)), TBuzz::Short);
    EXPECT_EQ(BuzzOf(BoardEvent(TOutcome::Stopped)), TBuzz::None) << "the shift's end is no failure";
    EXPECT_EQ(BuzzOf(BoardEvent(TOutcome::Done)), TBuzz::None);
    // A flag event buzzes long only while the tally it carries is flagged.
    TViewEvent flag;
    flag.Kind = TViewEventKind::Flag;
    flag.View.Tally.Flagged = true;
    EXPECT_EQ(BuzzOf(flag), TBuzz::Long);
    flag.View.Tally.Flagged = false;
    EXPECT_EQ(BuzzOf(flag), TBuzz::None) << "a flag cleared";
    TViewEvent scan;
    scan.Kind = TViewEventKind::Scan;
    // A scan event buzzes short when the code is refused, and not while it is still waiting.
    scan.Scan.Answer.Kind = TScanKind::Refused;
    EXPECT_EQ(BuzzOf(scan), TBuzz::Short) << "a code that does not fit";
    scan.Scan.Answer.Kind = TScanKind::Waiting;
    EXPECT_EQ(BuzzOf(scan), TBuzz::None);
}

TEST(Coils, EachOutputOnItsCoilAndTwoPerSlotFromSlotLamps)
{
    TSignalsEntry signals;
    signals.Green = 0;
    signals.Red = 2;
    signals.Buzzer = 3;
    // Slot i's lamps take coils 8 + 2i (green) and 9 + 2i (red). Here slot 0 is Green, giving 8 on
    // and 9 off; slot 1 is Red, giving 10 off and 11 on; slot 2 blinks, giving 12 on; slot 3 is
    // Off, giving 14 and 15 off. Coil 1 never appears.
    signals.SlotLamps = 8;   // Yellow left out: not driven
    TSignalState state{TTower::Red, {L::Green, L::Red, L::Blink, L::Off}};
    std::map<int32_t, bool> on = CoilsOf(state, true, true, signals);
    std::map<int32_t, bool> expected{{0, false}, {2, true},  {3, true},   {8, true},   {9, false}, {10, false},
                                     {11, true}, {12, true}, {13, false}, {14, false}, {15, false}};
    EXPECT_EQ(on, expected);
    // With both flags false, the blinking slot's coil 12 and the buzzer's coil 3 are off.
    std::map<int32_t, bool> dark = CoilsOf(state, false, false, signals);
    EXPECT_FALSE(dark[12]) << "a working slot's lamp blinks";
    EXPECT_FALSE(dark[3]);
}
}   // namespace

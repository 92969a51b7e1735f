// The station's rules without a port or a thread: every slot state against every cause, and the
// record of every way a board's job can end.
#include "station/StationRules.h"
#include "station/StationTexts.h"

#include "board/BoardWorkflows.h"
#include "util/ExitStatus.h"

#include <gtest/gtest.h>

#include <ostream>

// What a failed row prints: the states entered and the action.
void PrintTo(const TSlotMove& move, std::ostream* out)
{
    *out << "{";
    // Each entered state is printed by its key in order, so a failed row shows the whole path the
    // slot took; the action has no name function here and prints as its number.
    for (TSlotState state : move.Enters) *out << " " << SlotStateKey(state);
    *out << " } action " << static_cast<int>(move.Action);
}

namespace {
using S = TSlotState;
using C = TSlotCause;
using A = TSlotAction;

// Gives each cause the part of a test name that follows the state, so every generated name reads
// as state then cause. The switch has no default, so compilers that check switches over enums can
// flag a cause added without a case here.
const char* CauseName(TSlotCause cause)
{
    switch (cause) {
    case C::Here: return "Here";
    case C::Back: return "Back";
    case C::Gone: return "Gone";
    case C::Settled: return "Settled";
    case C::Passed: return "Passed";
    case C::Failed: return "Failed";
    case C::Stopped: return "Stopped";
    case C::LeftIn: return "LeftIn";
    case C::Busy: return "Busy";
    case C::NoBoard: return "NoBoard";
    case C::Wait: return "Wait";
    case C::Resume: return "Resume";
    case C::NoCode: return "NoCode";
    case C::Refused: return "Refused";
    }
    // Reached only for a value that is none of the listed causes; the test name would then be the
    // state key alone and could clash with another row's name.
    return "";
}

// One row of the rules table: the slot's state, the cause that arrives, the states the slot passes
// through and the action the caller must start.
struct TMoveCase {
    TSlotState From;
    TSlotCause Cause;
    // Empty means the slot keeps its state; two entries such as Idle then Settling mean it first
    // frees the slot and then starts over, ending in the last one.
    std::vector<TSlotState> Enters;
    TSlotAction Action;
};

// Runs the same check for each row given to INSTANTIATE_TEST_SUITE_P below.
class SlotMoves : public testing::TestWithParam<TMoveCase> {};

// Checks both entry points to the rules, so the full move and the short query for the resulting
// state cannot drift apart.
TEST_P(SlotMoves, FollowTheStationsRules)
{
    const TMoveCase& c = GetParam();
    // MoveSlot is a pure function of state and cause, so each row is checked alone, without a
    // port, a thread or earlier rows.
    TSlotMove move = MoveSlot(c.From, c.Cause);
    // Compares the entered states and the action together; on failure both sides are printed
    // through the PrintTo above.
    EXPECT_EQ(move, (TSlotMove{c.Enters, c.Action}));
    // StateAfter must give the last entered state, or the starting state when none is entered:
    // Passed with Back gives Settling, Working with Gone stays Working while its job is stopped.
    EXPECT_EQ(StateAfter(c.From, c.Cause), c.Enters.empty() ? c.From : c.Enters.back());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryStateAndCause, SlotMoves,
    testing::Values(
        // No board: one that comes settles first, however it came.
        TMoveCase{S::Idle,     C::Here,    {S::Settling},          A::StartSettle},
        TMoveCase{S::Idle,     C::Back,    {S::Settling},          A::StartSettle},
        TMoveCase{S::Idle,     C::Gone,    {},                     A::None},
        TMoveCase{S::Idle,     C::Settled, {},                     A::None},
        TMoveCase{S::Idle,     C::Passed,  {},                     A::None},
        TMoveCase{S::Idle,     C::Failed,  {},                     A::None},
        TMoveCase{S::Idle,     C::Stopped, {},                     A::None},
        // Found in its slot at the start of a shift that leaves such boards alone.
        TMoveCase{S::Idle,     C::LeftIn,  {S::Present},           A::None},
        TMoveCase{S::Idle,     C::Busy,    {},                     A::None},
        TMoveCase{S::Idle,     C::NoBoard, {},                     A::None},
        // Settling: a board that went and came back settles anew; one that stayed is worked on.
        TMoveCase{S::Settling, C::Here,    {},                     A::None},
        TMoveCase{S::Settling, C::Back,    {},                     A::StartSettle},
        TMoveCase{S::Settling, C::Gone,    {S::Idle},              A::None},
        TMoveCase{S::Settling, C::Settled, {S::Working},           A::StartJob},
        TMoveCase{S::Settling, C::Passed,  {},                     A::None},
        TMoveCase{S::Settling, C::Failed,  {},                     A::None},
        TMoveCase{S::Settling, C::Stopped, {},                     A::None},
        TMoveCase{S::Settling, C::LeftIn,  {},                     A::None},
        TMoveCase{S::Settling, C::Busy,    {},                     A::None},
        TMoveCase{S::Settling, C::NoBoard, {},                     A::None},
        // Working: a board pulled out, even if it is back already, has its job stopped.
        TMoveCase{S::Working,  C::Here,    {},                     A::None},
        TMoveCase{S::Working,  C::Back,    {},                     A::StopJob},
        TMoveCase{S::Working,  C::Gone,    {},                     A::StopJob},
        TMoveCase{S::Working,  C::Settled, {},                     A::None},
        TMoveCase{S::Working,  C::Passed,  {S::Passed},            A::None},
        TMoveCase{S::Working,  C::Failed,  {S::Failed},            A::None},
        TMoveCase{S::Working,  C::Stopped, {S::Stopped},           A::None},
        TMoveCase{S::Working,  C::LeftIn,  {},                     A::None},
        // A port never opened: held by another program, or gone before it ever opened (no board).
        TMoveCase{S::Working,  C::Busy,    {S::Busy},              A::None},
        TMoveCase{S::Working,  C::NoBoard, {S::Idle},              A::None},
        // Ended: the board is left alone while it stays in; out, the slot is free again.
        TMoveCase{S::Passed,   C::Here,    {},                     A::None},
        TMoveCase{S::Passed,   C::Back,    {S::Idle, S::Settling}, A::StartSettle},
        TMoveCase{S::Passed,   C::Gone,    {S::Idle},              A::None},
        TMoveCase{S::Passed,   C::Settled, {},                     A::None},
        TMoveCase{S::Passed,   C::Passed,  {},                     A::None},
        TMoveCase{S::Passed,   C::Failed,  {},                     A::None},
        TMoveCase{S::Passed,   C::Stopped, {},                     A::None},
        TMoveCase{S::Passed,   C::LeftIn,  {},                     A::None},
        TMoveCase{S::Passed,   C::Busy,    {},                     A::None},
        TMoveCase{S::Passed,   C::NoBoard, {},                     A::None},
        TMoveCase{S::Failed,   C::Here,    {},                     A::None},
        TMoveCase{S::Failed,   C::Back,    {S::Idle, S::Settling}, A::StartSettle},
        TMoveCase{S::Failed,   C::Gone,    {S::Idle},              A::None},
        TMoveCase{S::Failed,   C::Settled, {},                     A::None},
        TMoveCase{S::Failed,   C::Passed,  {},                     A::None},
        TMoveCase{S::Failed,   C::Failed,  {},                     A::None},
        TMoveCase{S::Failed,   C::Stopped, {},                     A::None},
        TMoveCase{S::Failed,   C::LeftIn,  {},                     A::None},
        TMoveCase{S::Failed,   C::Busy,    {},                     A::None},
        TMoveCase{S::Failed,   C::NoBoard, {},                     A::None},
        TMoveCase{S::Stopped,  C::Here,    {},                     A::None},
        TMoveCase{S::Stopped,  C::Back,    {S::Idle, S::Settling}, A::StartSettle},
        TMoveCase{S::Stopped,  C::Gone,    {S::Idle},              A::None},
        TMoveCase{S::Stopped,  C::Settled, {},                     A::None},
        TMoveCase{S::Stopped,  C::Passed,  {},                     A::None},
        TMoveCase{S::Stopped,  C::Failed,  {},                     A::None},
        TMoveCase{S::Stopped,  C::Stopped, {},                     A::None},
        TMoveCase{S::Stopped,  C::LeftIn,  {},                     A::None},
        TMoveCase{S::Stopped,  C::Busy,    {},                     A::None},
        TMoveCase{S::Stopped,  C::NoBoard, {},                     A::None},
        // A busy slot and a board left in at the start wait, as an ended board does, to be pulled out.
        TMoveCase{S::Busy,     C::Here,    {},                     A::None},
        TMoveCase{S::Busy,     C::Back,    {S::Idle, S::Settling}, A::StartSettle},
        TMoveCase{S::Busy,     C::Gone,    {S::Idle},              A::None},
        TMoveCase{S::Busy,     C::Settled, {},                     A::None},
        TMoveCase{S::Busy,     C::Passed,  {},                     A::None},
        TMoveCase{S::Busy,     C::Failed,  {},                     A::None},
        TMoveCase{S::Busy,     C::Stopped, {},                     A::None},
        TMoveCase{S::Busy,     C::LeftIn,  {},                     A::None},
        TMoveCase{S::Busy,     C::Busy,    {},                     A::None},
        TMoveCase{S::Busy,     C::NoBoard, {},                     A::None},
        TMoveCase{S::Present,  C::Here,    {},                     A::None},
        TMoveCase{S::Present,  C::Back,    {S::Idle, S::Settling}, A::StartSettle},
        TMoveCase{S::Present,  C::Gone,    {S::Idle},              A::None},
        TMoveCase{S::Present,  C::Settled, {},                     A::None},
        TMoveCase{S::Present,  C::Passed,  {},                     A::None},
        TMoveCase{S::Present,  C::Failed,  {},                     A::None},
        TMoveCase{S::Present,  C::Stopped, {},                     A::None},
        TMoveCase{S::Present,  C::LeftIn,  {},                     A::None},
        TMoveCase{S::Present,  C::Busy,    {},                     A::None},
        TMoveCase{S::Present,  C::NoBoard, {},                     A::None},
        // Waiting for its code or the crew: pulled, it is gone as a working board is; without its
        // code in time it is left alone; refused by the factory, likewise until re-plugged.
        TMoveCase{S::Working,  C::Wait,    {S::Waiting},           A::None},
        TMoveCase{S::Waiting,  C::Resume,  {S::Working},           A::None},
        TMoveCase{S::Waiting,  C::Gone,    {},                     A::StopJob},
        TMoveCase{S::Waiting,  C::Back,    {},                     A::StopJob},
        TMoveCase{S::Waiting,  C::Here,    {},                     A::None},
        TMoveCase{S::Waiting,  C::NoCode,  {S::NoCode},            A::None},
        TMoveCase{S::Waiting,  C::NoBoard, {S::Idle},              A::None},
        TMoveCase{S::Working,  C::Refused, {S::Refused},           A::None},
        TMoveCase{S::Idle,     C::Resume,  {},                     A::None},
        TMoveCase{S::NoCode,   C::Here,    {},                     A::None},
        TMoveCase{S::NoCode,   C::Back,    {S::Idle, S::Settling}, A::StartSettle},
        TMoveCase{S::NoCode,   C::Gone,    {S::Idle},              A::None},
        TMoveCase{S::Refused,  C::Back,    {S::Idle, S::Settling}, A::StartSettle},
        TMoveCase{S::Refused,  C::Gone,    {S::Idle},              A::None}),
    [](const testing::TestParamInfo<TMoveCase>& info) {
        // Names each row after its state and cause; googletest needs every name to be unique and
        // made of letters, digits and underscores, so each state and cause pair may appear only
        // once in the table.
        std::string state = SlotStateKey(info.param.From);
        // Upper-cases the first letter by ASCII arithmetic, which holds only while every state key
        // starts with a lowercase Latin letter.
        state[0] = static_cast<char>(state[0] - 'a' + 'A');
        // For example a key starting "working" with cause Back gives a name starting "Working" and
        // ending "Back".
        return state + CauseName(info.param.Cause);
    });
// clang-format on

const std::string Replug = "\nПлата не будет записана снова, пока её не извлекут и не вставят в гнездо.";
// Added after the text of a board pulled outside the loader's part; a pull inside that part gets
// LoaderLeft instead.
const std::string PulledNote =
    "\nЕсли запись программы уже началась, табло осталось без рабочей программы: вставьте плату снова.";

// One way a job can end, with the verdict the operator must see and the failure the record must
// carry.
struct TVerdictCase {
    const char* Name;
    TJobEnd End;
    // A nonzero number also gives the job a loader name in the test body, which a passed verdict
    // then quotes.
    int32_t LoaderBlock;   // of the station's job; 0: none
    TBoardVerdict Verdict;
    // Compared by its code string, so a mismatch prints readable codes.
    TFailure Failure;   // the record's reason
};

// Builds a job end with step and percent defaulting to what Stopped45 expects. Both last messages
// are filled with different texts so each row shows which one the verdict picks: the error text
// for a failure, the information text for a pass.
TJobEnd Ended(TOutcome outcome, bool shiftEnding, bool portGone, std::string step = "Программирование",
              int32_t percent = 45)
{
    TJobEnd end;
    end.Outcome = outcome;
    end.ShiftEnding = shiftEnding;
    end.PortGone = portGone;
    // Moved, since the parameter was taken by value for this copy.
    end.Step = std::move(step);
    // Rows pass -1 for an end that came before any progress was reported; the stopped text then
    // shows 0% and the pulled text shows no percent at all.
    end.Percent = percent;
    end.LastText = "Программирование было выполнено с ошибками!";
    end.LastInformation = "Программирование завершено!";
    return end;
}

// The same end met in the loader's part, for `trouble`; its last message a link error.
TJobEnd InLoader(TJobEnd end, TLoaderTrouble trouble = TLoaderTrouble::None)
{
    // Marks the end as met while storing the loader block, which switches the verdict to the
    // NotStored texts or LoaderLeft.
    end.Part = TJobPart::LoaderBlock;
    // The default None is used for a stop or a pull in this part, where the reason is the stop or
    // the pull and not the loader.
    end.Trouble = trouble;
    // Replaces the error text so the loader rows can show it is used only for the Other trouble
    // and never for the others.
    end.LastText = "Ошибка соединения с загрузчиком";
    return end;
}

// The end with its last error message naming `failure`.
TJobEnd Saying(TJobEnd end, TFailure failure)
{
    // Sets the failure the last error message named; FailureOf reports it as the record's reason,
    // as the BadAnswer row shows.
    end.Said = failure;
    return end;
}

// Clears both last messages, forcing the fallbacks: "OK" for a passed board and "Ошибка" for a
// failed one.
TJobEnd Silent(TJobEnd end)
{
    end.LastText.clear();
    end.LastInformation.clear();
    return end;
}

// Parameterised over the verdict rows below, one test per way a job can end.
class BoardVerdicts : public testing::TestWithParam<TVerdictCase> {};

TEST_P(BoardVerdicts, SayHowTheBoardEnded)
{
    TJobEntry job;
    // Only the loader block and its name are set; every other job setting keeps its default.
    job.LoaderBlock = GetParam().LoaderBlock;
    // A name only when a block is stored, matching the quoted name in the PassedSaysTheBlockStored
    // row.
    job.LoaderName = job.LoaderBlock ? "Смена 1" : "";
    // The verdict depends on the job end and the job's loader settings only, not on any slot
    // state.
    TBoardVerdict verdict = JudgeBoard(GetParam().End, job);
    EXPECT_EQ(verdict.Outcome, GetParam().Verdict.Outcome);
    EXPECT_EQ(verdict.Text, GetParam().Verdict.Text);
    // The reason's code, and the record's exit status is the one the reasons' table gives it.
    TFailure failure = FailureOf(GetParam().End);
    // Wrapping one side in std::string makes EXPECT_EQ compare the codes' text rather than two
    // char pointers.
    EXPECT_EQ(FailureCode(failure), std::string(FailureCode(GetParam().Failure)));
    // "other" keeps whatever outcome the job ended with.
    if (failure != TFailure::Other) {
        // Makes the recorded exit status follow from the reason through the reasons' table; the
        // code is streamed so a failure names the reason.
        EXPECT_EQ(ExitStatus(verdict.Outcome), ExitStatus(FailureRow(failure).Outcome)) << FailureCode(failure);
    }
}

// Matches Ended's defaults: step "Программирование" at 45%, followed by the note for a stopped
// programming job.
const std::string Stopped45 = "Работа остановлена: Программирование, 45%.\n" +
                              StoppedBoardWorkNote(TBoardWork::Program);
// Every loader row uses block 3, so the block number in this prefix must match that LoaderBlock
// value.
const std::string NotStored = "Блок загрузчика №3 не записан: ";
// Added for troubles a second try may clear: no answer, a failed write or another link error.
const std::string TryAgain = "\nВставьте плату снова; если ошибка повторится, загрузчик платы неисправен.";
// Added for a loader the station will not format unasked, one that is not blank or whose data are
// damaged.
const std::string OnlyWithYes = "\nПроверьте, что в нём (flasher-cli loader list): отформатировать такой загрузчик "
                                "станция может только с FormatLoader=yes в файле станции.";
// Added when a stop or a pull comes in the loader's part, saying the programming itself was
// already written.
const std::string LoaderLeft = "\nПрограмма в табло записана; блок загрузчика №3 остался прежним или пустым, другие "
                               "блоки не тронуты: вставьте плату снова.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryEnd, BoardVerdicts,
    testing::Values(
        TVerdictCase{"PassedSaysTheJobsWord", Ended(TOutcome::Done, false, false), 0,
                     {TOutcome::Done, "Программирование завершено!"}, TFailure::None},
        TVerdictCase{"PassedWithoutAWordIsOk", Silent(Ended(TOutcome::Done, false, false)), 0, {TOutcome::Done, "OK"}, TFailure::None},
        TVerdictCase{"PassedSaysTheBlockStored", Ended(TOutcome::Done, false, false), 3,
                     {TOutcome::Done, "Программирование завершено!\nБлок №3 записан: «Смена 1»."}, TFailure::None},
        // A board that ended well is passed, whatever happened after its last exchange.
        TVerdictCase{"PassedThenPulled", Ended(TOutcome::Done, false, true), 0,
                     {TOutcome::Done, "Программирование завершено!"}, TFailure::None},
        TVerdictCase{"PassedAsTheShiftEnds", Ended(TOutcome::Done, true, false), 0,
                     {TOutcome::Done, "Программирование завершено!"}, TFailure::None},
        TVerdictCase{"FailedSaysTheLastMessage", Saying(Ended(TOutcome::BoardBad, false, false), TFailure::BadAnswer), 0,
                     {TOutcome::BoardBad, "Программирование было выполнено с ошибками!" + Replug}, TFailure::BadAnswer},
        TVerdictCase{"FailedKeepsItsOutcome", Ended(TOutcome::Declined, false, false), 1,
                     {TOutcome::Declined, "Программирование было выполнено с ошибками!" + Replug}, TFailure::Other},
        TVerdictCase{"FailedWithoutAMessage", Silent(Ended(TOutcome::LinkLost, false, false)), 0,
                     {TOutcome::LinkLost, "Ошибка" + Replug}, TFailure::Other},
        TVerdictCase{"PulledSaysWhereItWas", Ended(TOutcome::LinkLost, false, true), 0,
                     {TOutcome::LinkLost, "Плата извлечена во время работы: Программирование, 45%." + PulledNote}, TFailure::Pulled},
        // The watcher's stop ends the job as stopped: still a pull, not the end of the shift.
        TVerdictCase{"PulledBeforeTheGauge", Ended(TOutcome::Stopped, false, true, "подключение", -1), 0,
                     {TOutcome::LinkLost, "Плата извлечена во время работы: подключение." + PulledNote}, TFailure::Pulled},
        TVerdictCase{"StoppedByTheShiftsEnd", Ended(TOutcome::Stopped, true, false), 0, {TOutcome::Stopped, Stopped45}, TFailure::Stopped},
        TVerdictCase{"ShiftsEndBeatsAPull", Ended(TOutcome::LinkLost, true, true), 0, {TOutcome::Stopped, Stopped45}, TFailure::Stopped},
        TVerdictCase{"StoppedBeforeTheGauge", Ended(TOutcome::Stopped, true, false, "подключение", -1), 0,
                     {TOutcome::Stopped, "Работа остановлена: подключение, 0%.\n" +
                                             StoppedBoardWorkNote(TBoardWork::Program)}, TFailure::Stopped},
        // The loader's part: the step named, why it failed and what to do, never the
        // programming's last word.
        TVerdictCase{"LoaderSilent", InLoader(Ended(TOutcome::LinkLost, false, false), TLoaderTrouble::Silent), 3,
                     {TOutcome::LinkLost, NotStored + "загрузчик не отвечает." + TryAgain + Replug}, TFailure::LoaderNoAnswer},
        TVerdictCase{"LoaderBlankAndFormatNo", InLoader(Ended(TOutcome::Declined, false, false), TLoaderTrouble::Blank), 3,
                     {TOutcome::Declined, NotStored + "загрузчик не форматирован, а в файле станции FormatLoader=no.\n"
                                          "Уберите FormatLoader=no из файла станции: чистый загрузчик новой платы "
                                          "станция отформатирует сама." + Replug}, TFailure::LoaderBlank},
        TVerdictCase{"LoaderUnformatted", InLoader(Ended(TOutcome::Declined, false, false), TLoaderTrouble::Unformatted),
                     3, {TOutcome::Declined, NotStored + "загрузчик не форматирован, но и не чист: в нём могут быть "
                                             "чужие данные." + OnlyWithYes + Replug}, TFailure::LoaderUnformatted},
        TVerdictCase{"LoaderDamaged", InLoader(Ended(TOutcome::Declined, false, false), TLoaderTrouble::Damaged), 3,
                     {TOutcome::Declined, NotStored + "данные в загрузчике повреждены, в нём могут быть нужные блоки." +
                                          OnlyWithYes + Replug}, TFailure::LoaderDamaged},
        TVerdictCase{"LoaderWriteFailed", InLoader(Ended(TOutcome::LinkLost, false, false), TLoaderTrouble::WriteFailed),
                     3, {TOutcome::LinkLost, NotStored + "загрузчик не принял данные блока." + TryAgain + Replug}, TFailure::BlockWriteFailed},
        TVerdictCase{"LoaderOtherSaysItsMessage", InLoader(Ended(TOutcome::LinkLost, false, false), TLoaderTrouble::Other),
                     3, {TOutcome::LinkLost, NotStored + "Ошибка соединения с загрузчиком" + TryAgain + Replug}, TFailure::LoaderLinkLost},
        TVerdictCase{"StoppedInTheLoader", InLoader(Ended(TOutcome::Stopped, true, false, "Запись", 40)), 3,
                     {TOutcome::Stopped, "Работа остановлена: Запись, 40%." + LoaderLeft}, TFailure::Stopped},
        TVerdictCase{"PulledInTheLoader", InLoader(Ended(TOutcome::LinkLost, false, true, "Запись", 40)), 3,
                     {TOutcome::LinkLost, "Плата извлечена во время работы: Запись, 40%." + LoaderLeft}, TFailure::Pulled}),
    [](const testing::TestParamInfo<TVerdictCase>& info) { return info.param.Name; });
// clang-format on

TEST(BoardCount, EachEndCountsOnceAndStoppedInNeither)
{
    // Counters start at zero; each CountBoard call adds one board's end.
    TStationCounters counters;
    // Two Done, three failing outcomes and one Stopped, with BoardBad as the first failure and a
    // Done after it.
    for (TOutcome outcome : {TOutcome::Done, TOutcome::BoardBad, TOutcome::LinkLost, TOutcome::Stopped, TOutcome::Done,
                             TOutcome::Declined})
        CountBoard(counters, outcome);
    // Both Done ends count as passed.
    EXPECT_EQ(counters.Passed, 2);
    // BoardBad, LinkLost and Declined each count as a failure.
    EXPECT_EQ(counters.Failed, 3);
    // The stopped board is counted on its own, in neither passed nor failed.
    EXPECT_EQ(counters.Stopped, 1);
    // Total is 5, passed plus failed, so the stopped board is left out of the six ends.
    EXPECT_EQ(counters.Total(), 5);
    // The first failing outcome is kept; later failures and passes do not replace it.
    EXPECT_EQ(counters.FirstFailure, TOutcome::BoardBad) << "the first failed board's, whatever followed";
    // EndCause turns a job outcome into the cause fed to MoveSlot, so Working moves to Passed,
    // Stopped or Failed.
    EXPECT_EQ(EndCause(TOutcome::Done), C::Passed);
    EXPECT_EQ(EndCause(TOutcome::Stopped), C::Stopped);
    // Any failing outcome, here a port failure, becomes the single Failed cause.
    EXPECT_EQ(EndCause(TOutcome::PortFailed), C::Failed);
}
}   // namespace

// Before the shift: a job that stores a block says what it will do with a loader that is not
// formatted unless the file allows any; one that stores none says nothing.
TEST(JobWarning, SaysWhatBecomesOfUnformattedLoaders)
{
    // A default job stores no block, so there is nothing to warn about.
    TJobEntry job;
    EXPECT_EQ(JobWarning(job), "");
    // Storing a block with FormatLoader left unset gives a warning that the setting is not set.
    job.LoaderBlock = 1;
    EXPECT_NE(JobWarning(job).find("FormatLoader не задан"), std::string::npos) << JobWarning(job);
    // Never warns that every new board will fail, since its loader is not formatted.
    job.FormatLoader = TLoaderFormatting::Never;
    EXPECT_NE(JobWarning(job).find("каждая новая плата (её загрузчик не форматирован) получит брак"), std::string::npos)
        << JobWarning(job);
    // Any lets the station format such loaders, so there is no warning.
    job.FormatLoader = TLoaderFormatting::Any;
    EXPECT_EQ(JobWarning(job), "");
}

// A transfer that has not moved is said to wait for the board after a second, and after three of
// its usual percent steps where they are longer; never before a pace is known, never between boards.
TEST(LateReply, SaidOnceTheGaugeHasStoodLongerThanItsUsualSteps)
{
    // One row: the slot's view, the seconds since the gauge last moved and the text expected.
    struct Case {
        const char* Name;
        TSlotState State;
        int32_t Percent;
        // Estimated seconds to the end of the transfer; -1 means no pace is known yet.
        double SecondsLeft;
        // Seconds since the transfer last moved.
        double Quiet;
        // Empty means no late-reply text may be shown.
        const char* Said;
    };
    // Rows hold the threshold from both sides: at 30% with 7 s left a percent takes 0.1 s, three
    // steps 0.3 s, so the one-second floor applies and 0.9 s stays silent; at 50% with 100 s left
    // a percent takes 2 s, so 5 s is silent and 6.5 s is shown. Shown seconds are whole: 2.6 gives
    // 2.
    const Case cases[] = {
        {"ShortQuiet", TSlotState::Working, 30, 7, 0.9, ""},
        {"ASecond", TSlotState::Working, 30, 7, 1.0, "Ждём ответа платы: 1 с"},
        {"Seconds", TSlotState::Working, 30, 7, 2.6, "Ждём ответа платы: 2 с"},
        {"SlowSteps", TSlotState::Working, 50, 100, 5.0, ""},   // 2 s a percent: 6 s of quiet is usual
        {"SlowStepsLate", TSlotState::Working, 50, 100, 6.5, "Ждём ответа платы: 6 с"},
        {"NoPaceYet", TSlotState::Working, 30, -1, 5.0, ""},
        {"NoGauge", TSlotState::Working, -1, 7, 5.0, ""},
        {"Ended", TSlotState::Passed, 100, 0, 5.0, ""},
        {"Idle", TSlotState::Idle, 30, 7, 5.0, ""},
    };
    // A plain loop instead of a parameterised suite; each row's name is streamed into the failure
    // message so a failing row can still be told apart.
    for (const Case& c : cases) {
        TSlotView view;
        view.State = c.State;
        view.Percent = c.Percent;
        view.SecondsLeft = c.SecondsLeft;
        EXPECT_EQ(LateReplyText(view, c.Quiet), c.Said) << c.Name;
    }
}

/*
 * Implements the station's rules as plain functions over values the core passes in. MoveSlot maps
 * a slot's state and a cause to the states it enters and the action the core takes, and StateAfter
 * keeps only the last state entered. When a board's job returns, JudgeBoard turns its TJobEnd into
 * the record's outcome and text, and FailureOf turns it into the reason code; both check for a
 * pass first, then the shift's end, then a pulled port, then other causes. EndCause, CountBoard
 * and CountUnit turn a record's outcome into the slot's cause and the shift's tallies.
 */
#include "station/StationRules.h"

#include "board/BoardWorkflows.h"

#include <algorithm>

namespace {
// Said under every failed board: the station leaves it alone until it is plugged in again.
constexpr const char* ReplugNote = "Плата не будет записана снова, пока её не извлекут и не вставят в гнездо.";
// JudgeBoard shows this under a board pulled out during programming; a board pulled out in the
// loader's part gets LoaderLeftNote instead.
constexpr const char* PulledNote =
    "Если запись программы уже началась, табло осталось без рабочей программы: вставьте плату снова.";
// Said under a failed loader part whose cause a new try may clear.
constexpr const char* TryAgainNote = "Вставьте плату снова; если ошибка повторится, загрузчик платы неисправен.";
// Follows only the Unformatted and Damaged loader troubles, the two that the station formats only
// with FormatLoader=yes.
constexpr const char* OnlyWithYesNote =
    "Проверьте, что в нём (flasher-cli loader list): отформатировать такой загрузчик станция может "
    "только с FormatLoader=yes в файле станции.";

using S = TSlotState;
using A = TSlotAction;

// For example, LoaderBlock 3 gives "№3".
std::string BlockNumber(const TJobEntry& job) { return "№" + std::to_string(job.LoaderBlock); }

// What a board stopped or pulled out in the loader's part is left with.
std::string LoaderLeftNote(const TJobEntry& job)
{
    // The firmware is already written, because the loader's part runs only after programming
    // succeeds.
    return "Программа в табло записана; блок загрузчика " + BlockNumber(job) +
           " остался прежним или пустым, другие блоки не тронуты: вставьте плату снова.";
}

// What the loader's part failed on and what to do, a line each.
std::string LoaderFailedText(const TJobEnd& end, const TJobEntry& job)
{
    std::string what = "Блок загрузчика " + BlockNumber(job) + " не записан: ";
    switch (end.Trouble) {
    case TLoaderTrouble::Silent: return what + "загрузчик не отвечает.\n" + TryAgainNote;
    // Blank gets no TryAgainNote, because a new try fails the same way while FormatLoader=no stays
    // in the station file.
    case TLoaderTrouble::Blank:
        return what + "загрузчик не форматирован, а в файле станции FormatLoader=no.\n"
                      "Уберите FormatLoader=no из файла станции: чистый загрузчик новой платы станция "
                      "отформатирует сама.";
    case TLoaderTrouble::Unformatted:
        return what + "загрузчик не форматирован, но и не чист: в нём могут быть чужие данные.\n" + OnlyWithYesNote;
    case TLoaderTrouble::Damaged:
        return what + "данные в загрузчике повреждены, в нём могут быть нужные блоки.\n" + OnlyWithYesNote;
    case TLoaderTrouble::WriteFailed: return what + "загрузчик не принял данные блока.\n" + TryAgainNote;
    case TLoaderTrouble::None:
    // None and Other fall through to the job's last message, or a generic word when it is empty,
    // followed by TryAgainNote.
    case TLoaderTrouble::Other: break;
    }
    return what + (end.LastText.empty() ? std::string("ошибка.") : end.LastText) + "\n" + TryAgainNote;
}

// A slot whose board has ended: left alone while the board stays in.
TSlotMove MoveEnded(TSlotCause cause)
{
    switch (cause) {
    // Back means the board was replaced between looks, so in one move the slot passes through Idle
    // and starts settling; any other cause leaves an ended board untouched, so it is not written
    // again.
    case TSlotCause::Back: return {{S::Idle, S::Settling}, A::StartSettle};
    case TSlotCause::Gone: return {{S::Idle}, A::None};
    default: return {};
    }
}
}   // namespace

TSlotMove MoveSlot(TSlotState state, TSlotCause cause)
{
    switch (state) {
    case S::Idle:
        if (cause == TSlotCause::Here || cause == TSlotCause::Back) return {{S::Settling}, A::StartSettle};
        // A board already in at the shift's start becomes Present, and from then on MoveEnded
        // handles it like an ended board.
        if (cause == TSlotCause::LeftIn) return {{S::Present}, A::None};
        return {};
    case S::Settling:
        // An empty Enters keeps the slot in Settling but restarts its settle time.
        if (cause == TSlotCause::Back) return {{}, A::StartSettle};   // out and in again: it settles anew
        if (cause == TSlotCause::Gone) return {{S::Idle}, A::None};
        if (cause == TSlotCause::Settled) return {{S::Working}, A::StartJob};
        return {};
    case S::Waiting:
        if (cause == TSlotCause::Resume) return {{S::Working}, A::None};
        // Every cause except Resume is handled as if the slot were Working, so a board that waits
        // ends or is pulled out the same way.
        [[fallthrough]];
    case S::Working:
        // The state does not change here: the job stops, and the slot's new state comes later from
        // the job's own end cause.
        if (cause == TSlotCause::Back || cause == TSlotCause::Gone) return {{}, A::StopJob};
        if (cause == TSlotCause::Wait) return {{S::Waiting}, A::None};
        if (cause == TSlotCause::NoCode) return {{S::NoCode}, A::None};
        if (cause == TSlotCause::Refused) return {{S::Refused}, A::None};
        if (cause == TSlotCause::Passed) return {{S::Passed}, A::None};
        if (cause == TSlotCause::Failed) return {{S::Failed}, A::None};
        if (cause == TSlotCause::Stopped) return {{S::Stopped}, A::None};
        if (cause == TSlotCause::Busy) return {{S::Busy}, A::None};
        if (cause == TSlotCause::NoBoard) return {{S::Idle}, A::None};
        return {};
    case S::Passed:
    case S::Failed:
    case S::Stopped:
    case S::Busy:
    case S::Present:
    case S::NoCode:
    case S::Refused: return MoveEnded(cause);
    }
    return {};
}

TSlotState StateAfter(TSlotState state, TSlotCause cause)
{
    TSlotMove move = MoveSlot(state, cause);
    // For example, Failed with Back enters {Idle, Settling} and gives Settling; a cause with no
    // move keeps `state`.
    return move.Enters.empty() ? state : move.Enters.back();
}

TBoardVerdict JudgeBoard(const TJobEnd& end, const TJobEntry& job)
{
    if (end.Outcome == TOutcome::Done) {
        // The passed record holds the job's last information, or OK; with a loader block, a line
        // naming the block and its LoaderName is added.
        std::string text = end.LastInformation.empty() ? "OK" : end.LastInformation;
        if (job.LoaderBlock > 0)
            text += "\nБлок №" + std::to_string(job.LoaderBlock) + " записан: «" + job.LoaderName + "».";
        return {TOutcome::Done, text};
    }
    bool inLoader = end.Part == TJobPart::LoaderBlock;
    // The end of the shift stops every board: a port gone meanwhile is no pull of its own.
    if (end.ShiftEnding)
        return {TOutcome::Stopped, StoppedAtText(end.Step, std::max(0, end.Percent)) + "\n" +
                                       (inLoader ? LoaderLeftNote(job) : StoppedBoardWorkNote(TBoardWork::Program))};
    if (end.PortGone) {
        // With Percent -1 the percentage is left out, leaving only the step.
        std::string percent = end.Percent >= 0 ? ", " + std::to_string(end.Percent) + "%" : "";
        return {TOutcome::LinkLost, "Плата извлечена во время работы: " + end.Step + percent + ".\n" +
                                        (inLoader ? LoaderLeftNote(job) : PulledNote)};
    }
    // The job's own outcome is kept; only the text comes from the loader trouble.
    if (inLoader) return {end.Outcome, LoaderFailedText(end, job) + "\n" + ReplugNote};
    return {end.Outcome, (end.LastText.empty() ? std::string("Ошибка") : end.LastText) + "\n" + ReplugNote};
}

namespace {
TFailure LoaderFailureOf(const TJobEnd& end)
{
    switch (end.Trouble) {
    case TLoaderTrouble::Silent: return TFailure::LoaderNoAnswer;
    case TLoaderTrouble::Blank: return TFailure::LoaderBlank;
    case TLoaderTrouble::Unformatted: return TFailure::LoaderUnformatted;
    case TLoaderTrouble::Damaged: return TFailure::LoaderDamaged;
    case TLoaderTrouble::WriteFailed: return TFailure::BlockWriteFailed;
    case TLoaderTrouble::None:
    case TLoaderTrouble::Other: break;
    }
    // For None and Other, the failure named by the last message is used, or LoaderLinkLost when no
    // message named one.
    return end.Said.value_or(TFailure::LoaderLinkLost);
}
}   // namespace

TFailure FailureOf(const TJobEnd& end)
{
    if (end.Outcome == TOutcome::Done) return TFailure::None;
    if (end.ShiftEnding) return TFailure::Stopped;
    if (end.PortGone) return TFailure::Pulled;
    // A Stopped outcome without the shift ending still counts as Stopped, ahead of loader and port
    // causes.
    if (end.Outcome == TOutcome::Stopped) return TFailure::Stopped;
    if (end.Part == TJobPart::LoaderBlock) return LoaderFailureOf(end);
    // The port's problem is used only for PortFailed; for any other outcome the named failure or
    // Other is used.
    if (end.Outcome == TOutcome::PortFailed && end.PortProblem) return PortFailureOf(*end.PortProblem);
    if (end.Said) return *end.Said;
    return end.Outcome == TOutcome::PortFailed ? TFailure::PortFailed : TFailure::Other;
}

std::string JobWarning(const TJobEntry& job)
{
    // No warning without a loader block, and none for Any, which formats every loader.
    if (job.LoaderBlock == 0) return {};
    switch (job.FormatLoader) {
    case TLoaderFormatting::Never:
        return "Внимание: задание записывает блок загрузчика, а в файле станции FormatLoader=no: каждая новая "
               "плата (её загрузчик не форматирован) получит брак. Уберите FormatLoader=no, и станция "
               "отформатирует чистый загрузчик новой платы сама.";
    case TLoaderFormatting::Blank:
        return "Внимание: FormatLoader не задан: чистый загрузчик новой платы станция отформатирует сама, а "
               "загрузчик, в котором уже что-то есть (повреждённые или чужие данные), нет: такая плата получит "
               "брак. FormatLoader=yes форматирует и его, FormatLoader=no не форматирует никакой.";
    case TLoaderFormatting::Any: break;
    }
    return {};
}

TSlotCause EndCause(TOutcome outcome)
{
    if (outcome == TOutcome::Done) return TSlotCause::Passed;
    if (outcome == TOutcome::Refused) return TSlotCause::Refused;
    // Every other outcome, for example LinkLost or PortFailed, counts as Failed.
    return outcome == TOutcome::Stopped ? TSlotCause::Stopped : TSlotCause::Failed;
}

void CountBoard(TStationCounters& counters, TOutcome outcome)
{
    switch (EndCause(outcome)) {
    case TSlotCause::Passed: ++counters.Passed; break;
    case TSlotCause::Stopped: ++counters.Stopped; break;
    case TSlotCause::Refused: ++counters.Refused; break;
    default:
        // The post-increment test is true only for the shift's first failure, so FirstFailure
        // keeps that board's outcome.
        if (counters.Failed++ == 0) counters.FirstFailure = outcome;
        break;
    }
}

void CountUnit(TStationCounters& counters, const TBoardRecord& record)
{
    TSlotCause cause = EndCause(record.Outcome);
    // Only a unit's first attempt counts: a unit that fails and then passes on attempt 2 adds 1 to
    // UnitsTried and 0 to UnitsFirstPass.
    if (record.Unit.empty() || record.Attempt != 1) return;
    if (cause != TSlotCause::Passed && cause != TSlotCause::Failed) return;
    ++counters.UnitsTried;
    if (cause == TSlotCause::Passed) ++counters.UnitsFirstPass;
}

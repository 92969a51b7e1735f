#include "station/StationRules.h"

#include "board/BoardWorkflows.h"

#include <algorithm>

namespace {
// Said under every failed board: the station leaves it alone until it is plugged in again.
constexpr const char* ReplugNote = "Плата не будет записана снова, пока её не извлекут и не вставят в гнездо.";
constexpr const char* PulledNote =
    "Если запись программы уже началась, табло осталось без рабочей программы: вставьте плату снова.";

using S = TSlotState;
using A = TSlotAction;

// A slot whose board has ended: left alone while the board stays in.
TSlotMove MoveEnded(TSlotCause cause)
{
    switch (cause) {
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
        if (cause == TSlotCause::LeftIn) return {{S::Present}, A::None};
        return {};
    case S::Settling:
        if (cause == TSlotCause::Back) return {{}, A::StartSettle};   // out and in again: it settles anew
        if (cause == TSlotCause::Gone) return {{S::Idle}, A::None};
        if (cause == TSlotCause::Settled) return {{S::Working}, A::StartJob};
        return {};
    case S::Working:
        if (cause == TSlotCause::Back || cause == TSlotCause::Gone) return {{}, A::StopJob};
        if (cause == TSlotCause::Passed) return {{S::Passed}, A::None};
        // A board cut short by the end of the shift is not passed: it was not programmed whole.
        if (cause == TSlotCause::Failed || cause == TSlotCause::Stopped) return {{S::Failed}, A::None};
        if (cause == TSlotCause::Busy) return {{S::Busy}, A::None};
        if (cause == TSlotCause::NoBoard) return {{S::Idle}, A::None};
        return {};
    case S::Passed:
    case S::Failed:
    case S::Busy:
    case S::Present: return MoveEnded(cause);
    }
    return {};
}

TSlotState StateAfter(TSlotState state, TSlotCause cause)
{
    TSlotMove move = MoveSlot(state, cause);
    return move.Enters.empty() ? state : move.Enters.back();
}

TBoardVerdict JudgeBoard(const TJobEnd& end, const TJobEntry& job)
{
    if (end.Outcome == TOutcome::Done) {
        std::string text = end.LastInformation.empty() ? "OK" : end.LastInformation;
        if (job.LoaderBlock > 0)
            text += "\nБлок №" + std::to_string(job.LoaderBlock) + " записан: «" + job.LoaderName + "».";
        return {TOutcome::Done, text};
    }
    // The end of the shift stops every board: a port gone meanwhile is no pull of its own.
    if (end.ShiftEnding)
        return {TOutcome::Stopped,
                StoppedAtText(end.Step, std::max(0, end.Percent)) + "\n" + StoppedBoardWorkNote(TBoardWork::Program)};
    if (end.PortGone) {
        std::string percent = end.Percent >= 0 ? ", " + std::to_string(end.Percent) + "%" : "";
        return {TOutcome::LinkLost, "Плата извлечена во время работы: " + end.Step + percent + ".\n" + PulledNote};
    }
    return {end.Outcome, (end.LastText.empty() ? std::string("Ошибка") : end.LastText) + "\n" + ReplugNote};
}

TSlotCause EndCause(TOutcome outcome)
{
    if (outcome == TOutcome::Done) return TSlotCause::Passed;
    return outcome == TOutcome::Stopped ? TSlotCause::Stopped : TSlotCause::Failed;
}

void CountBoard(TStationCounters& counters, TOutcome outcome)
{
    switch (EndCause(outcome)) {
    case TSlotCause::Passed: ++counters.Passed; break;
    case TSlotCause::Stopped: ++counters.Stopped; break;
    default: ++counters.Failed; break;
    }
}

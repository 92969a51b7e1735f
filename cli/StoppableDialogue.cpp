/*
 * Stands between a workflow and the terminal's user. Until an interrupt, each call is passed on,
 * and the dialogue notes the current step, its percent and the failure kind of the last message
 * that has one. After an interrupt, nothing reaches the user. Finish turns those notes into the
 * board's outcome, text and failure reason.
 */
#include "cli/StoppableDialogue.h"

#include "cli/BoardLog.h"

TAnswer TStoppableDialogue::ShowMessage(const TMessage& message)
{
    if (!Interrupted()) {
        // Any message that FailureOfMessage maps to a kind replaces the kind kept before, so the
        // last such message wins.
        if (std::optional<TFailure> failure = FailureOfMessage(message.Id)) failure_ = failure;
        return user_.ShowMessage(message);
    }
    // After an interrupt nothing is shown: a question gets No and any other message gets Ok.
    return message.Kind() == TMessageKind::Question ? TAnswer::No : TAnswer::Ok;
}

void TStoppableDialogue::SetStatus(const std::string& text)
{
    if (Interrupted()) return;
    step_ = text;
    // A new step starts at 0%, so a stop just after it begins reports 0% for this step, not the
    // percent of the step before.
    percent_ = 0;
    user_.SetStatus(text);
}

void TStoppableDialogue::ShowTransfer(const TProgress& progress)
{
    if (Interrupted()) return;
    percent_ = WholePercent(progress);
    user_.ShowTransfer(progress);
}

void TStoppableDialogue::MoveTransfer(const TProgress& progress)
{
    if (Interrupted()) return;
    percent_ = WholePercent(progress);
    user_.MoveTransfer(progress);
}

void TStoppableDialogue::SetVersion(const std::string& text)
{
    if (!Interrupted()) user_.SetVersion(text);
}

void TStoppableDialogue::SetClock(const std::string& text)
{
    if (!Interrupted()) user_.SetClock(text);
}

void TStoppableDialogue::ShowWait(const TWait& wait)
{
    if (!Interrupted()) user_.ShowWait(wait);
}

void TStoppableDialogue::Finish(TBoardResult& result, const std::string& stoppedNote)
{
    // A workflow that returned Done keeps Done even when an interrupt came afterwards. Below,
    // Done, Stopped and PortFailed have fixed reasons; any other outcome takes the noted kind, or
    // Other when none was noted.
    if (result.Outcome != TOutcome::Done && Interrupted()) {
        result.Outcome = TOutcome::Stopped;
        result.Text = StoppedAtText(step_, percent_) + "\n" + stoppedNote;
    } else {
        result.Text = user_.LastText().empty() ? OutcomeText(result.Outcome) : user_.LastText();
    }
    // The port's own class is gone once the workflow closed it: a port that did not open is said
    // as port_failed here (the station, which keeps it, says which).
    result.Failure = result.Outcome == TOutcome::Done         ? TFailure::None
                     : result.Outcome == TOutcome::Stopped    ? TFailure::Stopped
                     : result.Outcome == TOutcome::PortFailed ? TFailure::PortFailed
                                                              : failure_.value_or(TFailure::Other);
    // Called only once the outcome, text and failure are settled, so the user concludes with the
    // final text.
    user_.Conclude(result.Outcome, result.Text);
}

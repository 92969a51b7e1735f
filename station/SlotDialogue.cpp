#include "station/SlotDialogue.h"

#include <sstream>
#include <utility>

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

namespace {
// A tile has no OK to press and nobody chooses its port: where a message asks for either, the
// tile says what the station does, or what the operator can check at the slot.
std::vector<std::string> TileLines(const TMessage& message)
{
    std::vector<std::string> lines = TextLines(message.Text);
    if (message.Id == TMessageId::SwitchBoardOn) return {"Плата не ответила на сброс: станция входит в программатор…"};
    if (message.Id == TMessageId::NoBoard && lines.size() > 1)
        lines.back() = "Проверьте, что плата вставлена в гнездо до конца и на неё подано питание.";
    return lines;
}
}   // namespace

TAnswer TSlotDialogue::ShowMessage(const TMessage& message)
{
    if (message.Id != TMessageId::SwitchBoardOn) lastText_ = message.Text;
    // A lost link or a refusal comes with "Нет соединения" or "Ошибка" on the status line, said
    // just before it: the record keeps the step and percentage the board was at when it failed.
    if (!linkLost_ && (message.Id == TMessageId::ConnectionLost || message.Id == TMessageId::LoaderLinkError ||
                       message.Id == TMessageId::PortGone || message.Id == TMessageId::ProgrammingFailed ||
                       message.Id == TMessageId::WriteFailed)) {
        linkLost_ = true;
        if (statusJustSaid_) {
            step_ = stepBefore_;
            percent_ = percentBefore_;
        }
    }
    if (message.Kind() == TMessageKind::Information) lastInformation_ = message.Text;
    if (std::optional<TFailure> failure = FailureOfMessage(message.Id)) lastFailure_ = failure;
    change_(TSlotEvent::Message, [&](TSlotView& view) {
        view.Lines = TileLines(message);
        view.Reason = message.SystemText;
    });
    // The job answers questions itself; what a box without a question returns.
    return TAnswer::Ok;
}

void TSlotDialogue::SetStatus(const std::string& text)
{
    if (!linkLost_) {
        stepBefore_ = std::exchange(step_, text);
        percentBefore_ = std::exchange(percent_, -1);
        statusJustSaid_ = true;
    }
    pace_.Restart();
    change_(TSlotEvent::Step, [&](TSlotView& view) {
        view.Step = text;
        view.Percent = -1;
        view.Rate = 0;
        view.SecondsLeft = -1;
        view.Phase = 0;
        view.Phases = 0;
    });
}

void TSlotDialogue::ShowTransfer(const TProgress& progress)
{
    int32_t percent = WholePercent(progress);
    if (percent == percent_ || linkLost_) return;
    percent_ = percent;
    statusJustSaid_ = false;
    TPaceReading pace = pace_.Read(progress);
    change_(TSlotEvent::Progress, [&](TSlotView& view) {
        view.Percent = percent;
        view.Rate = pace.Rate;
        view.SecondsLeft = pace.SecondsLeft;
        view.Phase = progress.Phase;
        view.Phases = progress.Phases;
    });
}

void TSlotDialogue::ShowWait(const TWait&)
{
    if (linkLost_ || percent_ < 0) return;
    TPaceReading pace = pace_.ReadQuiet();
    change_(TSlotEvent::Progress, [&](TSlotView& view) {
        view.Rate = pace.Rate;
        view.SecondsLeft = pace.SecondsLeft;
    });
}

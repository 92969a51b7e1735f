// What a board's workflow says to its slot until the link halts. Once its stop is raised or its
// port has gone, the workflow is on its way out, and what it says then (the status "Нет
// соединения", a lost link, the gauge dropped) is not where the board was: the slot keeps the step,
// the percentage and the message it had, and a question is answered No.
#pragma once

#include "util/ForwardingDialogue.h"

#include <functional>
#include <utility>

class TUntilHaltedDialogue : public TForwardingDialogue<> {
public:
    TUntilHaltedDialogue(TUserDialogue& target, std::function<bool()> halted)
        : TForwardingDialogue(target), halted_(std::move(halted))
    {
    }

    TAnswer ShowMessage(const TMessage& message) override
    {
        if (!halted_()) return Target().ShowMessage(message);
        return message.Kind() == TMessageKind::Question ? TAnswer::No : TAnswer::Ok;
    }
    void SetStatus(const std::string& text) override
    {
        if (!halted_()) Target().SetStatus(text);
    }
    void ShowProgress(int32_t percent) override
    {
        if (!halted_()) Target().ShowProgress(percent);
    }
    void MoveGauge(int32_t percent) override
    {
        if (!halted_()) Target().MoveGauge(percent);
    }
    void ShowTransfer(const TProgress& progress) override
    {
        if (!halted_()) Target().ShowTransfer(progress);
    }
    void MoveTransfer(const TProgress& progress) override
    {
        if (!halted_()) Target().MoveTransfer(progress);
    }

private:
    std::function<bool()> halted_;
};

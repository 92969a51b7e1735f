// A workflow's user that notes where the work stands and goes quiet once the run is interrupted:
// what a stopped workflow shows on its way out (a lost link, "Нет соединения") is not what
// happened, and a question it still asks is answered No.
#pragma once

#include "cli/BoardOutput.h"
#include "cli/CliDialogue.h"
#include "cli/Interrupt.h"
#include "util/FailureReason.h"
#include "util/ForwardingDialogue.h"

#include <optional>
#include <string>

class TStoppableDialogue : public TForwardingDialogue<> {
public:
    explicit TStoppableDialogue(TCliDialogue& user) : TForwardingDialogue(user), user_(user) {}

    TAnswer ShowMessage(const TMessage& message) override;
    void SetStatus(const std::string& text) override;
    void ShowProgress(int32_t percent) override { ShowTransfer({percent, 0, 0}); }
    void MoveGauge(int32_t percent) override { MoveTransfer({percent, 0, 0}); }
    void ShowTransfer(const TProgress& progress) override;
    void MoveTransfer(const TProgress& progress) override;
    void SetVersion(const std::string& text) override;
    void SetClock(const std::string& text) override;
    void ShowWait(const TWait& wait) override;

    // The run's end: `result.Outcome` as the workflow returned it becomes Stopped when an interrupt
    // cut the work short, and the text says where ("Работа остановлена: Запись, 45%.") and
    // `stoppedNote`; otherwise the text is the last one shown, or the outcome's own words. Its
    // reason is the last error message's kind. The user then concludes the run.
    void Finish(TBoardResult& result, const std::string& stoppedNote);

private:
    TCliDialogue& user_;
    std::string step_ = "подключение";
    int32_t percent_ = 0;
    std::optional<TFailure> failure_;   // the last error message's kind
};

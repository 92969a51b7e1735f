/*
 * Chooses a loader command's dialogue, wrapped in a stoppable one. With --json, one board event
 * stream for the port, at index 0, feeds it. events_ is declared before user_, so it outlives the
 * dialogue that refers to it.
 */
#include "cli/LoaderCommandUser.h"

#include "cli/TerminalDialogue.h"

TLoaderCommandUser::TLoaderCommandUser(const TGlobalOptions& global, const std::string& portName)
{
    if (global.Json) {
        events_ = std::make_unique<TBoardOutput>(TOutputMode::Json, std::vector<std::string>{portName});
        user_ = std::make_unique<TBoardEventDialogue>(*events_, 0, global.Yes);
    } else {
        user_ = std::make_unique<TTerminalDialogue>(global.Yes);
    }
    stoppable_ = std::make_unique<TStoppableDialogue>(*user_);
}

void TLoaderCommandUser::Finish(TBoardResult& result, const std::string& stoppedNote)
{
    stoppable_->Finish(result, stoppedNote);
    if (events_) events_->Result(0, result);
}

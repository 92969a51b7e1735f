// The user behind a loader command's view (see TTerminalLoaderView).
#pragma once

#include "cli/BoardOutput.h"
#include "cli/CliOptions.h"
#include "cli/StoppableDialogue.h"

#include <memory>
#include <string>

// What a loader command's view speaks through: the terminal, or the board's events with --json,
// behind the watch that goes quiet once the run is interrupted.
class TLoaderCommandUser {
public:
    TLoaderCommandUser(const TGlobalOptions& global, const std::string& portName);

    TStoppableDialogue& Stoppable() { return *stoppable_; }
    // What the command did, in a line of our own: printed, and the result's text.
    void Confirm(const std::string& text) { user_->Confirm(text); }
    // The run's end (TStoppableDialogue::Finish); with --json the result event.
    void Finish(TBoardResult& result, const std::string& stoppedNote);

private:
    std::unique_ptr<TBoardOutput> events_;   // with --json
    std::unique_ptr<TCliDialogue> user_;
    std::unique_ptr<TStoppableDialogue> stoppable_;
};

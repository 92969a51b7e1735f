// How fast a transfer goes and how long it has left, measured from its first report: what the
// command line's progress line and the windows show beside their gauge (PaceText).
#pragma once

#include "util/Dialogue.h"

#include <functional>
#include <string>

class TTransferPace {
public:
    // Seconds on a steady clock: the machine's unless a test gives its own.
    using TSecondsSource = std::function<double()>;
    explicit TTransferPace(TSecondsSource now = {});

    // A new phase: its first report starts the measure again.
    void Restart() { started_ = false; }
    // Reports the transfer's bytes; PaceText of them, or empty while the step counts no bytes or
    // has run too short a time to say anything.
    std::string Text(const TProgress& progress);

private:
    TSecondsSource now_;
    double start_ = 0;
    bool started_ = false;
};

// How fast a transfer goes and how long it has left: what the command line's progress line and
// the windows show beside their gauge (PaceText). The rate is the last few seconds', so a stall
// long past no longer holds it down; the time left is the whole job's where the job is counted.
#pragma once

#include "util/Dialogue.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

// A measure's figures: bytes per second (0: not known) and the seconds left (-1: not known), or, at
// the end, the seconds the transfer took (-1 before).
struct TPaceReading {
    double Rate = 0;
    double SecondsLeft = -1;
    double SecondsTaken = -1;
};

class TTransferPace {
public:
    // Seconds on a steady clock: the machine's unless a test gives its own.
    using TSecondsSource = std::function<double()>;
    explicit TTransferPace(TSecondsSource now = {});

    // A new phase: its first report starts the measure again, unless it continues the same job.
    void Restart() { restart_ = true; }
    // Reports the transfer's bytes; PaceText of them, or empty while the step counts no bytes or
    // has run too short a time to say anything.
    std::string Text(const TProgress& progress);
    // The same with no new bytes since the last report (a late reply): the rate falls as it lasts.
    std::string Quiet();
    // Text and Quiet as figures, for a front end that formats them itself (a station's slot).
    TPaceReading Read(const TProgress& progress);
    TPaceReading ReadQuiet();

private:
    struct TSample {
        double Seconds;
        int64_t Done;
    };
    TPaceReading Measure(double now);

    TSecondsSource now_;
    std::deque<TSample> samples_;   // the last few seconds' reports, and one from before them
    double start_ = 0;
    int64_t done_ = 0;
    int64_t total_ = 0;
    bool started_ = false;
    bool restart_ = false;
    bool job_ = false;
};

// "этап 1 из 2" for a job of several phases, empty otherwise.
std::string PhaseText(const TProgress& progress);

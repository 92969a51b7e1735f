// A board's port in the first seconds after it appeared: udev may still be setting its owner and
// mode or making its links, ModemManager may be probing it, brltty taking it. An open refused for
// those reasons (busy, no access, not there) is tried again until a grace after the settle time
// has passed; only then is the port taken as it is. A port never opened, and left because it went
// away or the shift ended, was no board; one still busy is a slot held by another program.
#pragma once

#include "util/Problem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How long a port refused at its arrival is tried again, and how often (ms on the clock; the grace
// is a reply timeout's kind: tests keep it at its length unless they are about it).
constexpr int32_t ArrivalGraceMs = 2000;
constexpr int32_t ArrivalRetryMs = 50;
// The slot's step while its port is waited for.
constexpr const char* WaitingForPortStep = "ожидание порта";

enum class TArrivalEnd {
    Opened,    // the port opened (at once or within the grace): the board's job ran
    NoBoard,   // never opened, and the stop was raised: the port went away or the shift ended
    Busy,      // never opened: another program held it all through the grace
    Refused,   // never opened for another reason, said by the job as a failed board
};

class TPortArrival {
public:
    // Tries again until `graceMs` from now, not once `stopped` says so (the board pulled out, the
    // shift ending).
    TPortArrival(int32_t graceMs, std::function<bool()> stopped);

    // For TBoardLink::SetOpenRetry: after a short pause, true while `failure` is one the grace
    // waits out and the grace lasts.
    bool Again(const TProblem& failure);
    // How the arrival ended, once the job has returned.
    TArrivalEnd End() const;
    // The last failed open's problem (for Busy and Refused).
    const TMaybeProblem& LastFailure() const { return last_; }
    // Real seconds from the first failed open to the last.
    double WaitedSeconds() const;

private:
    int64_t graceTicks_;
    uint32_t start_;
    std::function<bool()> stopped_;
    TMaybeProblem last_;
    uint32_t lastTick_ = 0;
    bool gaveUp_ = false;
};

// Whether an open that failed as `kind` may succeed a moment later, while a port arrives.
bool ArrivalMayClear(TProblemKind kind);

// The slot's lines for a port still busy after the grace: how long it was waited for and why, who
// holds it (`holders`) when that can be told, what to do.
std::vector<std::string> BusySlotLines(const TPortArrival& arrival, const std::vector<std::string>& holders);

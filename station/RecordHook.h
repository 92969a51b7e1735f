// The hook's runs over a shift: one process per board's record, started as the record comes, so a
// hook that hangs holds up its own record only, never another board's (each run is bounded by its
// time limit). Each run's end is heard with whether the hook took the record (exit 0 in time): what
// a spool needs to keep the records a hook did not take.
#pragma once

#include "station/HookRun.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// One record handed to the hook.
struct THookItem {
    std::string Label;   // the board's slot
    std::string End;     // when the board ended (UTC), to tell boards of one slot apart
    std::string Json;    // the record's line, the hook's stdin
};

class TRecordHook {
public:
    // Called on the run's own thread as each run ends; must be safe against other runs' calls.
    using TEnded = std::function<void(const THookItem& item, const THookRun& run)>;

    TRecordHook(std::string command, std::string folder, double limitSeconds, TEnded ended);
    ~TRecordHook();   // Finish(0)
    TRecordHook(const TRecordHook&) = delete;
    TRecordHook& operator=(const TRecordHook&) = delete;

    void Post(THookItem item);
    // The shift ends: runs under way get `graceSeconds` more at most, then their process groups
    // are ended (CutShort). Returns once every run has ended; nothing is posted after it.
    void Finish(double graceSeconds);

private:
    struct TRun;
    void Reap(bool all);   // joins ended runs (all: every run), locked by the caller

    const std::string command_;
    const std::string folder_;
    const double limit_;
    const TEnded ended_;
    THookCutOff cutOff_{0};
    std::mutex lock_;
    std::list<std::unique_ptr<TRun>> runs_;
};

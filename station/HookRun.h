// One run of the user's hook (`--on-result CMD`, OnResult= in the station file): CMD through the
// system's shell with a board's record on its stdin. Contained: what it writes (stdout and stderr)
// is captured, never the station's own output; its stdin is fed without blocking, so a hook that
// does not read holds nothing up whatever the record's size; its life, the record's delivery
// included, is bounded by its time limit, and once the shift ends by the cut-off. It runs in a
// process group of its own (a job object on Windows), ended whole at the limit. A child it leaves
// behind with its output open does not hold the station: once the hook's own process has ended,
// its output is drained briefly, then closed.
#pragma once

#include "delivery/RecordReceiver.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct THookRun {
    bool Started = false;
    bool TimedOut = false;   // ended at its time limit
    bool CutShort = false;   // ended at the cut-off (the shift's end)
    int Status = 0;          // its exit status; -1: ended by a signal
    std::string Error;       // why it did not start
    std::string Output;      // the last of what it wrote (stdout and stderr), HookOutputKept bytes at most
    // The hook took the record: it exited 0 within its time.
    bool Took() const { return Started && !TimedOut && !CutShort && Status == 0; }
};

constexpr size_t HookOutputKept = 4096;
// How long the output of a hook that has ended is still read: what its last writes left in the pipe.
constexpr int64_t HookDrainMs = 100;

// The hooks' deadlines and cut-off are the receivers' own: the hook is one of them.
inline int64_t HookClockMs() { return DeliveryClockMs(); }
using THookCutOff = TDeliveryCutOff;

// Runs `command` in `folder` (empty: this program's) with `input` on its stdin, for `limitSeconds`
// at most and not past `cutOff`. Platform code.
THookRun RunHook(const std::string& command, const std::string& folder, const std::string& input, double limitSeconds,
                 const THookCutOff& cutOff);

// The same for a program without the shell: `program` its name (looked up in PATH) and arguments.
// POSIX only: what runs it is the label printer's `lp`, which Windows has not.
THookRun RunProgram(const std::vector<std::string>& program, const std::string& folder, const std::string& input,
                    double limitSeconds, const THookCutOff& cutOff);

// The last `count` lines of a hook's output, each indented, for what is said when it fails.
std::string LastLines(const std::string& output, size_t count);

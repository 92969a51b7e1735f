// station FILE --learn: the slots' sockets learnt by plugging an adapter into each in turn, and
// the file's [Slots] rewritten with them (atomically, once every slot is learnt; Ctrl-C leaves it
// as it was).
#pragma once

#include "cli/CliOptions.h"
#include "station/SlotLearning.h"

// The bench as the terminal meets it: the system's USB ttys, a look every moment until Ctrl-C,
// lines on stdout.
TLearningBench TerminalBench();
// Learns on `bench` and rewrites o.File; the exit status.
int RunLearn(const TStationOptions& o, const TLearningBench& bench);

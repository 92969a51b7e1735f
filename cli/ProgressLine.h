// A phase's progress on stderr. On a terminal one line per phase, rewritten in place: the phase,
// the percentage, bytes done of the total, the rate and the time left. In a pipe or a file a line
// each time another tenth is done, so a log stays short.
#pragma once

#include "util/Dialogue.h"
#include "util/TransferPace.h"

#include <cstdio>
#include <string>

class TProgressLine {
public:
    TProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
    ~TProgressLine() { End(); }

    // A new phase: its name leads each of its lines.
    void Begin(const std::string& phase);
    void Show(const TProgress& progress);
    // Ends the terminal's line, before other text is printed.
    void End();

private:
    std::string Line(const TProgress& progress, int32_t percent);

    std::FILE* out_;
    bool terminal_;
    std::string phase_;
    TTransferPace pace_;
    bool open_ = false;    // the terminal's line has no line end yet
    int32_t shown_ = -1;   // the last percentage (terminal) or tenth (pipe) printed
};

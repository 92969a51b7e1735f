// A phase's progress on stderr. On a terminal one line per phase, rewritten in place: the phase,
// the percentage, bytes done of the total, the rate and the time left; what the work waits for
// (a retry, the connection) takes the line's end while it lasts and is gone when work goes on. In a
// pipe or a file a line each time another tenth is done, and a line per wait, so a log stays short.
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
    // What the work waits for now: until the next progress or phase.
    void ShowWait(const std::string& text);
    // Ends the terminal's line, before other text is printed; a wait on it is wiped.
    void End();

private:
    std::string Line(const TProgress& progress, int32_t percent);
    void Rewrite(const std::string& line);

    std::FILE* out_;
    bool terminal_;
    std::string phase_;
    TTransferPace pace_;
    std::string lastLine_;   // the terminal's progress line as last shown, without a wait
    bool open_ = false;      // the terminal's line has no line end yet
    bool waiting_ = false;   // the terminal's line ends with a wait
    int32_t shown_ = -1;     // the last percentage (terminal) or tenth (pipe) printed
};

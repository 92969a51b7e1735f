/*
 * Draws TProgressLine's output. On a terminal it keeps one line rewritten with a carriage return
 * and an erase-to-end escape; elsewhere it prints a new line each time another tenth is reached.
 * Begin ends any open line before a new phase starts.
 */
#include "cli/ProgressLine.h"

namespace {
// Pipe output counts in tenths: 37% is tenth 3.
constexpr int32_t PipeStep = 10;
}   // namespace

void TProgressLine::Begin(const std::string& phase)
{
    End();
    phase_ = phase;
    pace_.Restart();
    lastLine_.clear();
    // Starting from -1 lets the first Show print even at 0%.
    shown_ = -1;
}

std::string TProgressLine::Line(const TProgress& progress, int32_t percent)
{
    std::string line = (phase_.empty() ? std::string("Ход работы") : phase_) + ": " + std::to_string(percent) + "%";
    // With no known total, only the phase and percentage are shown.
    if (progress.Total <= 0) return line;
    line += ", " + std::to_string(progress.Done) + " из " + std::to_string(progress.Total) + " байт";
    std::string pace = pace_.Text(progress);
    if (!terminal_) return line;
    // The time left is the whole job's: the stage says how much of it this phase is.
    if (std::string stage = PhaseText(progress); !stage.empty()) line += ", " + stage;
    return pace.empty() ? line : line + ", " + pace;
}

void TProgressLine::Rewrite(const std::string& line)
{
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    open_ = true;
}

void TProgressLine::Show(const TProgress& progress)
{
    int32_t percent = WholePercent(progress);
    if (terminal_) {
        // Every call while bytes move, so the rate and the time left stay current.
        if (percent == shown_ && progress.Total <= 0 && !waiting_) return;
        shown_ = percent;
        lastLine_ = Line(progress, percent);
        Rewrite(lastLine_);
        waiting_ = false;
    } else {
        // For example, 37% after a printed 25% is tenth 3 against 2, so a line is printed; 39%
        // then gives 3 again and is skipped.
        if (percent / PipeStep <= shown_) return;
        shown_ = percent / PipeStep;
        std::fprintf(out_, "%s\n", Line(progress, percent).c_str());
    }
    std::fflush(out_);
}

void TProgressLine::ShowWait(const std::string& text)
{
    if (terminal_) {
        Rewrite(lastLine_.empty() ? text : lastLine_ + " — " + text);
        waiting_ = true;
    } else {
        std::fprintf(out_, "%s\n", text.c_str());
    }
    std::fflush(out_);
}

void TProgressLine::End()
{
    if (!open_) return;
    // A wait with no progress line before it is wiped. A wait after progress reprints the progress
    // line without the wait and ends it. Otherwise only the line end is added.
    if (waiting_ && lastLine_.empty()) std::fputs("\r\x1b[K", out_);
    else if (waiting_) std::fprintf(out_, "\r%s\x1b[K\n", lastLine_.c_str());
    else std::fputc('\n', out_);
    std::fflush(out_);
    open_ = false;
    waiting_ = false;
}

#include "cli/ProgressLine.h"

namespace {
constexpr int32_t PipeStep = 10;
}   // namespace

void TProgressLine::Begin(const std::string& phase)
{
    End();
    phase_ = phase;
    pace_.Restart();
    shown_ = -1;
}

std::string TProgressLine::Line(const TProgress& progress, int32_t percent)
{
    std::string line = (phase_.empty() ? std::string("Ход работы") : phase_) + ": " + std::to_string(percent) + "%";
    if (progress.Total <= 0) return line;
    line += ", " + std::to_string(progress.Done) + " из " + std::to_string(progress.Total) + " байт";
    std::string pace = pace_.Text(progress);
    if (!terminal_ || pace.empty()) return line;
    return line + ", " + pace;
}

void TProgressLine::Show(const TProgress& progress)
{
    int32_t percent = WholePercent(progress);
    if (terminal_) {
        // Every call while bytes move, so the rate and the time left stay current.
        if (percent == shown_ && progress.Total <= 0) return;
        shown_ = percent;
        std::fprintf(out_, "\r%s\x1b[K", Line(progress, percent).c_str());
        open_ = true;
    } else {
        if (percent / PipeStep <= shown_) return;
        shown_ = percent / PipeStep;
        std::fprintf(out_, "%s\n", Line(progress, percent).c_str());
    }
    std::fflush(out_);
}

void TProgressLine::End()
{
    if (!open_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    open_ = false;
}

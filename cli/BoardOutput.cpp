/*
 * Implements the shared board output. Each public method of TBoardOutput takes the mutex, then
 * writes in one of three modes: JSON event objects, one port-prefixed line per event, or a live
 * block of one line per port that is redrawn in place with ANSI cursor moves. TBoardEventDialogue
 * adapts one board's workflow dialogue calls to these methods, answering questions from its
 * assume-yes flag and passing progress on only when the whole percent changes.
 */
#include "cli/BoardOutput.h"

#include "cli/TerminalDialogue.h"
#include "util/ExitStatus.h"
#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <algorithm>

namespace {
// A message's lines after the first are our own (the port and the reason, what to do): one line
// per event and per table row needs them side by side.
std::string OneLine(std::string text)
{
    // Newlines become spaces so that multi-line text stays on one output line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The table keeps a row per board: the system's own text only.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Pipes get a progress line every tenth, not every percent.
constexpr int32_t LineProgressStep = 10;
}   // namespace

// lines_ holds one entry per port, at the same index as ports_.
TBoardOutput::TBoardOutput(TOutputMode mode, std::vector<std::string> ports, std::FILE* out)
    : mode_(mode), ports_(std::move(ports)), out_(out), lines_(ports_.size())
{
}

void TBoardOutput::Emit(size_t board, const std::string& text, std::FILE* to)
{
    // A null target means the output given at construction.
    if (!to) to = out_;
    std::fprintf(to, "%s: %s\n", ports_[board].c_str(), OneLine(text).c_str());
    std::fflush(to);
}

void TBoardOutput::Redraw()
{
    int width = 0;
    for (const std::string& port : ports_) width = std::max(width, CharacterCount(port));
    // After the first draw the cursor moves up by the port count so the block overwrites itself;
    // this relies on the block being the last thing written to out_.
    if (drawn_) std::fprintf(out_, "\x1b[%zuA", ports_.size());
    for (size_t i = 0; i < ports_.size(); ++i) {
        // A Percent of -1 means no progress yet and shows as blank.
        std::string percent = lines_[i].Percent < 0 ? "" : std::to_string(lines_[i].Percent) + "%";
        std::string wait = lines_[i].Wait.empty() ? "" : "  " + lines_[i].Wait;
        // Return plus erase-line clears anything left over from a longer earlier line.
        std::fprintf(out_, "\r\x1b[K%s  %s  %s%s\n", PadRight(ports_[i], width).c_str(),
                     PadRight(lines_[i].Phase, 24).c_str(), PadRight(percent, 4).c_str(), wait.c_str());
    }
    std::fflush(out_);
    drawn_ = true;
}

void TBoardOutput::Phase(size_t board, const std::string& text)
{
    std::lock_guard guard(lock_);
    switch (mode_) {
    case TOutputMode::Json:
        std::fputs(TJsonLine().Add("event", "phase").Add("port", ports_[board]).Add("text", text).Line().c_str(), out_);
        std::fflush(out_);
        break;
    case TOutputMode::Lines: Emit(board, text); break;
    case TOutputMode::Live:
        lines_[board].Phase = text;
        // A new phase resets both the percent and the wait.
        lines_[board].Percent = -1;
        lines_[board].Wait.clear();
        Redraw();
        break;
    }
}

void TBoardOutput::Progress(size_t board, const TProgress& progress)
{
    // The percent is computed before the lock is taken.
    int32_t percent = WholePercent(progress);
    std::lock_guard guard(lock_);
    switch (mode_) {
    case TOutputMode::Json: {
        TJsonLine line;
        line.Add("event", "progress").Add("port", ports_[board]).Add("percent", percent);
        // done and total are added only when a total is known; ShowProgress passes a total of 0.
        if (progress.Total > 0) line.Add("done", progress.Done).Add("total", progress.Total);
        std::fputs(line.Line().c_str(), out_);
        std::fflush(out_);
        break;
    }
    case TOutputMode::Lines:
        // Only multiples of ten are printed, so 30% appears while 31% to 39% are dropped.
        if (percent % LineProgressStep == 0) Emit(board, std::to_string(percent) + "%");
        break;
    case TOutputMode::Live:
        lines_[board].Percent = percent;
        lines_[board].Wait.clear();
        Redraw();
        break;
    }
}

void TBoardOutput::Wait(size_t board, const TWait& wait)
{
    std::lock_guard guard(lock_);
    switch (mode_) {
    case TOutputMode::Json: {
        TJsonLine line;
        line.Add("event", "wait").Add("port", ports_[board]).Add("id", static_cast<int32_t>(wait.Id));
        line.Add("text", wait.Text);
        if (wait.Attempts > 0) line.Add("attempt", wait.Attempt).Add("attempts", wait.Attempts);
        std::fputs(line.Line().c_str(), out_);
        std::fflush(out_);
        break;
    }
    case TOutputMode::Lines: Emit(board, wait.Text); break;
    case TOutputMode::Live:
        lines_[board].Wait = wait.Text;
        Redraw();
        break;
    }
}

void TBoardOutput::Message(size_t board, const TMessage& message, const std::string& addition)
{
    // The system's text is the first line; lines after it and `addition` are ours.
    size_t end = message.Text.find('\n');
    // With no newline, substr takes the whole text.
    std::string own = message.Text.substr(0, end);
    // For "A\nB\nC" with addition "да", own is "A" and detail is "B C да"; with no newline, detail
    // is the addition alone.
    std::string detail = end == std::string::npos ? addition : OneLine(message.Text.substr(end + 1));
    if (end != std::string::npos && !addition.empty()) detail += " " + addition;
    std::string text = OneLine(detail.empty() ? own : own + " " + detail);
    std::lock_guard guard(lock_);
    switch (mode_) {
    case TOutputMode::Json: {
        // The system's text stays as it is; our addition (the answer, the port's reason) beside it.
        TJsonLine line;
        line.Add("event", "message").Add("port", ports_[board]).Add("id", static_cast<int32_t>(message.Id));
        line.Add("caption", message.Caption).Add("text", own);
        if (!detail.empty()) line.Add("detail", detail);
        // The system's reason gets a field of its own.
        if (!message.SystemText.empty()) line.Add("reason", message.SystemText);
        std::fputs(line.Line().c_str(), out_);
        std::fflush(out_);
        break;
    }
    case TOutputMode::Lines:
        // Errors on stderr, as a single board's are.
        Emit(board, CaptionedText({message.Id, message.Caption, text, message.Box}),
             message.Kind() == TMessageKind::Error || message.Id == TMessageId::SlowAdapter ? stderr : out_);
        break;
    case TOutputMode::Live:
        // In live mode the message replaces the phase text on the board's line.
        lines_[board].Phase = text;
        lines_[board].Wait.clear();
        Redraw();
        break;
    }
}

void TBoardOutput::Result(size_t board, const TBoardResult& result)
{
    std::lock_guard guard(lock_);
    // Live mode prints nothing per result, because the closing table covers it.
    if (mode_ == TOutputMode::Json) {
        std::fputs(TJsonLine()
                       .Add("event", "result")
                       .Add("port", ports_[board])
                       .Add("exit", ExitStatus(result.Outcome))
                       .Add("text", result.Text)
                       .Add("seconds", result.Seconds)
                       .Line()
                       .c_str(),
                   out_);
        std::fflush(out_);
    } else if (mode_ == TOutputMode::Lines) {
        Emit(board, "код " + std::to_string(ExitStatus(result.Outcome)) + ", " + result.Text);
    }
}

void TBoardOutput::Table(const std::vector<TBoardResult>& results)
{
    // JSON mode returns before locking, since it prints no table.
    if (mode_ == TOutputMode::Json) return;
    std::lock_guard guard(lock_);
    int width = CharacterCount("Порт");
    int textWidth = CharacterCount("Результат");
    for (size_t i = 0; i < ports_.size(); ++i) {
        width = std::max(width, CharacterCount(ports_[i]));
        // results is indexed alongside ports_, so it needs at least one entry per port.
        textWidth = std::max(textWidth, CharacterCount(FirstLine(results[i].Text)));
    }
    std::fprintf(out_, "%s  %s  Код  Секунды\n", PadRight("Порт", width).c_str(),
                 PadRight("Результат", textWidth).c_str());
    for (size_t i = 0; i < ports_.size(); ++i)
        std::fprintf(out_, "%s  %s  %3d  %7.1f\n", PadRight(ports_[i], width).c_str(),
                     PadRight(FirstLine(results[i].Text), textWidth).c_str(), ExitStatus(results[i].Outcome),
                     results[i].Seconds);
    std::fflush(out_);
}

TAnswer TBoardEventDialogue::ShowMessage(const TMessage& message)
{
    // Questions never wait: the answer is printed beside the message and returned at once.
    if (message.Kind() == TMessageKind::Question) {
        output_.Message(board_, message, assumeYes_ ? "да" : "нет");
        return assumeYes_ ? TAnswer::Yes : TAnswer::No;
    }
    output_.Message(board_, message, {});
    Remember(message);
    return TAnswer::Ok;
}

void TBoardEventDialogue::ShowTransfer(const TProgress& progress)
{
    int32_t percent = WholePercent(progress);
    // A repeated whole percent is dropped before it reaches the shared output.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    output_.Progress(board_, progress);
}

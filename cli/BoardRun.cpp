/*
 * Runs one workflow over every given port and collects one result per port. One port without
 * --json goes through RunSingleBoard with a terminal dialogue. Otherwise RunManyBoards starts one
 * thread per distinct port, each with its own link and event dialogue, and each thread writes only
 * its own element of a vector indexed by port position. A port that resolves to a device already
 * named earlier gets a busy result and no thread. RunOnBoards then logs every result and returns
 * the first outcome other than Done, in port order.
 */
#include "cli/BoardRun.h"

#include "board/BoardLink.h"
#include "cli/BoardOutput.h"
#include "cli/Interrupt.h"
#include "cli/StoppableDialogue.h"
#include "cli/TerminalDialogue.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {
using SteadyClock = std::chrono::steady_clock;

// The same device named twice (also through a link) is one port: the later names find it busy.
bool NamedEarlier(const std::vector<std::string>& ports, size_t board)
{
    std::error_code error;
    auto canonical = [&](const std::string& port) {
        // A path that cannot be resolved falls back to its text as typed, so two such names are
        // equal only when spelled the same.
        auto path = std::filesystem::weakly_canonical(port, error);
        return error ? std::filesystem::path(port) : path;
    };
    // Only earlier names are compared, so the first name for a device runs and each later name for
    // it is reported busy.
    for (size_t earlier = 0; earlier < board; ++earlier)
        if (canonical(ports[earlier]) == canonical(ports[board])) return true;
    return false;
}

TBoardResult BusyResult(TBoardOutput& output, size_t board)
{
    TMessage busy = PortErrorMessage("Порт указан дважды. Порт занят другой программой.");
    output.Message(board, busy, {});
    // No time is spent and no USB serial is known, so those stay zero and empty.
    TBoardResult result{TOutcome::PortFailed, busy.Text, 0, {}, TFailure::PortBusy};
    output.Result(board, result);
    return result;
}

// One board's run on a link of its own, with the user `makeUser` gives for the link's port. An
// interrupt stops the link's port; the result then says where the work stopped and what that leaves.
template <typename MakeUser>
TBoardResult RunBoard(const TBoardOptions& o, const std::string& port, MakeUser makeUser, TBoardWork work,
                      const TBoardWorkflow& workflow)
{
    auto start = SteadyClock::now();
    TBoardLink link(port, TraceSink(o.Global.Trace.get(), port));
    link.SetStopRequest(&InterruptFlag());
    TBoardResult result;
    {
        auto ui = makeUser();
        TStoppableDialogue user(*ui);
        result.Outcome = workflow(link, user);
        user.Finish(result, StoppedBoardWorkNote(work));
    }
    result.UsbSerial = link.UsbSerial();
    // Elapsed time in seconds as a fraction, e.g. 1500 ms gives 1.5.
    result.Seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    return result;
}

TOutputMode ModeOf(const TBoardOptions& o)
{
    if (o.Global.Json) return TOutputMode::Json;
    // --json wins over everything; otherwise a terminal on stdout gets the live view and a pipe or
    // file gets plain lines.
    return isatty(STDOUT_FILENO) ? TOutputMode::Live : TOutputMode::Lines;
}

// One board on a terminal as before: its dialogue may ask and wait.
TBoardResult RunSingleBoard(const TBoardOptions& o, TBoardWork work, const TBoardWorkflow& workflow)
{
    auto terminal = [&o] { return std::make_unique<TTerminalDialogue>(o.Global.Yes); };
    return RunBoard(o, o.Ports.front(), terminal, work, workflow);
}

std::vector<TBoardResult> RunManyBoards(const TBoardOptions& o, TBoardWork work, const TBoardWorkflow& workflow)
{
    TBoardOutput output(ModeOf(o), o.Ports);
    std::vector<TBoardResult> results(o.Ports.size());
    {
        // A jthread joins when destroyed, so leaving this block waits for every board before the
        // table is printed and the results are returned.
        std::vector<std::jthread> threads;
        for (size_t board = 0; board < o.Ports.size(); ++board) {
            if (NamedEarlier(o.Ports, board)) {
                results[board] = BusyResult(output, board);
                continue;
            }
            // `board` is captured by value because the loop variable changes; everything else
            // lives until the joins above.
            threads.emplace_back([&, board] {
                auto events = [&] { return std::make_unique<TBoardEventDialogue>(output, board, o.Global.Yes); };
                results[board] = RunBoard(o, o.Ports[board], events, work, workflow);
                output.Result(board, results[board]);
            });
        }
    }
    // With a single port (reached here only with --json) no table is printed.
    if (o.Ports.size() > 1) output.Table(results);
    return results;
}
}   // namespace

TOutcome RunOnBoards(const TBoardOptions& o, const TRunFacts& facts, TBoardWork work, const TBoardWorkflow& workflow)
{
    std::vector<TBoardResult> results = o.Ports.size() == 1 && !o.Global.Json
                                            ? std::vector<TBoardResult>{RunSingleBoard(o, work, workflow)}
                                            : RunManyBoards(o, work, workflow);
    for (size_t board = 0; board < results.size(); ++board)
        if (o.Global.Log) AppendToLog(*o.Global.Log, facts, o.Ports[board], results[board]);
    for (const TBoardResult& result : results)
        if (result.Outcome != TOutcome::Done) return result.Outcome;
    return TOutcome::Done;
}

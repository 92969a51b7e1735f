/*
 * Runs one loader command from start to end: it creates the link, makes the image, runs the
 * session inside a terminal view, times it and logs the result. The view's scope closes before the
 * adapter's USB serial is read and the log is written, so the view's Finish output comes first.
 */
#include "cli/LoaderRun.h"

#include "cli/BoardLog.h"
#include "loader/LoaderLink.h"
#include "loader/LoaderSessionRun.h"

#include <chrono>

// The command user base is built first, and its Stoppable() is what the forwarding view is given.
TTerminalLoaderView::TTerminalLoaderView(const TGlobalOptions& global, const std::string& portName)
    : TLoaderCommandUser(global, portName), TForwardingLoaderView(Stoppable())
{
}

void TTerminalLoaderView::SetClock(const std::string& text)
{
    // The "no clock yet" text is dropped; any other clock text is forwarded.
    if (text != NoClockText) Target().SetClock(text);
}

TOutcome OnLoaderSession(const TLoaderOptions& o, const TImageMaker& makeImage, const std::string& stoppedNote,
                         const TLoaderOperation& operation)
{
    auto link = std::make_unique<TLoaderLink>(o.Port, TraceSink(o.Global.Trace.get(), o.Port));
    link->SetStopRequest(&InterruptFlag());
    auto image = std::make_unique<TBlockImage>();
    // An image maker that returns anything other than Done ends the run before the view exists or
    // the session runs, and nothing is logged.
    if (TOutcome made = makeImage(*link, *image); made != TOutcome::Done) return made;
    auto start = std::chrono::steady_clock::now();
    TBoardResult result;
    {
        TTerminalLoaderView view(o.Global, o.Port);
        result.Outcome = RunLoaderSession(*link, view, *image,
                                          [&](TLoaderSession& session) { return operation(*link, view, session); });
        // The seconds cover the session only, from after the image was made to the end of the
        // operation.
        result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        view.Finish(result, stoppedNote);
    }
    result.UsbSerial = link->UsbSerial();
    // A log line is written only when --log gave a run log.
    if (o.Global.Log) AppendToLog(*o.Global.Log, {o.Command, {}, {}}, o.Port, result);
    return result.Outcome;
}

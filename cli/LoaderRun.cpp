#include "cli/LoaderRun.h"

#include "cli/RunLog.h"
#include "loader/LoaderLink.h"

#include <chrono>

TTerminalLoaderView::TTerminalLoaderView(const TGlobalOptions& global, const std::string& portName)
    : TLoaderCommandUser(global, portName), TForwardingLoaderView(Stoppable())
{
}

void TTerminalLoaderView::SetClock(const std::string& text)
{
    if (text != NoClockText) Target().SetClock(text);
}

namespace {
TOutcome RunSession(TLoaderLink& link, TTerminalLoaderView& view, TBlockImage& image, const TLoaderOperation& operation)
{
    link.OpenLoaderPort(view);
    if (link.LastFailure()) {
        link.CloseLoaderPort();
        return TOutcome::PortFailed;
    }
    TLoaderSession session(link, view, image);
    session.Shown = true;
    TOutcome outcome = session.RefreshAll();
    if (outcome == TOutcome::Done) outcome = operation(link, view, session);
    link.CloseLoaderPort();
    return outcome;
}
}   // namespace

TOutcome OnLoaderSession(const TLoaderOptions& o, const TImageMaker& makeImage, const std::string& stoppedNote,
                         const TLoaderOperation& operation)
{
    auto link = std::make_unique<TLoaderLink>(o.Port, TraceSink(o.Global.Trace.get(), o.Port));
    link->SetStopRequest(&InterruptFlag());
    auto image = std::make_unique<TBlockImage>();
    if (TOutcome made = makeImage(*link, *image); made != TOutcome::Done) return made;
    auto start = std::chrono::steady_clock::now();
    TBoardResult result;
    {
        TTerminalLoaderView view(o.Global, o.Port);
        result.Outcome = RunSession(*link, view, *image, operation);
        result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        view.Finish(result, stoppedNote);
    }
    if (o.Global.Log) AppendToLog(*o.Global.Log, {o.Command, {}, {}}, o.Port, result);
    return result.Outcome;
}

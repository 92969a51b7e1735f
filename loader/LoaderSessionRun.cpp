/*
 * Binds loader work to the port's lifetime. OnLoaderPort opens the port and gives PortFailed when
 * that failed; otherwise it runs the work inside WithinMemory, which turns bad_alloc into a
 * message and Refused. RunLoaderSession adds a session whose refresh must end Done before the
 * operation runs.
 */
#include "loader/LoaderSessionRun.h"

#include "loader/LoaderLink.h"

#include <new>

namespace {
// Closes the port however the work ends.
class TPortCloser {
public:
    explicit TPortCloser(TLoaderLink& link) : link_(link) {}
    ~TPortCloser() { link_.CloseLoaderPort(); }
    TPortCloser(const TPortCloser&) = delete;
    TPortCloser& operator=(const TPortCloser&) = delete;

private:
    TLoaderLink& link_;
};
}   // namespace

TOutcome WithinMemory(TUserDialogue& ui, const std::function<TOutcome()>& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        ui.ShowMessage(OutOfMemoryMessage());
        return TOutcome::Refused;
    }
}

TOutcome OnLoaderPort(TLoaderLink& link, TUserDialogue& ui, const std::function<TOutcome()>& work)
{
    // Made before the port opens, so the port is closed on every return, PortFailed included.
    TPortCloser closer(link);
    link.OpenLoaderPort(ui);
    if (link.LastFailure()) return TOutcome::PortFailed;
    return WithinMemory(ui, work);
}

TOutcome RunLoaderSession(TLoaderLink& link, TLoaderView& view, TBlockImage& image, const TSessionOperation& operation)
{
    return OnLoaderPort(link, view, [&] {
        TLoaderSession session(link, view, image);
        TOutcome outcome = session.RefreshAll();
        return outcome == TOutcome::Done ? operation(session) : outcome;
    });
}

// A loader session's life around its work, written once for the loader window, `flasher-cli
// loader` and the station: the port opened and closed around it, and the refresh the window makes
// when it opens before any operation.
#pragma once

#include "loader/BlockImage.h"
#include "loader/LoaderSession.h"
#include "util/Dialogue.h"

#include <functional>

class TLoaderLink;

// Runs `work`; memory running out in it is said as itself (TMessageId::OutOfMemory) and ends it as
// Refused, never as a lost link. The one failure the loader's work throws.
TOutcome WithinMemory(TUserDialogue& ui, const std::function<TOutcome()>& work);

// Opens the link's port, runs `work` (WithinMemory) and closes the port. PortFailed, without
// `work`, when the port did not open (the user has been told).
TOutcome OnLoaderPort(TLoaderLink& link, TUserDialogue& ui, const std::function<TOutcome()>& work);

using TSessionOperation = std::function<TOutcome(TLoaderSession&)>;
// Opens the port, refreshes a session on `image` with the gauge shown from the start, runs
// `operation` when the refresh read the store (otherwise the refresh's outcome is the run's) and
// closes the port.
TOutcome RunLoaderSession(TLoaderLink& link, TLoaderView& view, TBlockImage& image, const TSessionOperation& operation);

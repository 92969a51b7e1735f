// What every loader subcommand runs on: a loader link on --port and a session refreshed as the
// loader window refreshes when it opens.
#pragma once

#include "cli/CliOptions.h"
#include "cli/LoaderCommandUser.h"
#include "loader/ForwardingLoaderView.h"
#include "loader/LoaderSession.h"

#include <functional>
#include <memory>

// The loader window on a terminal, or as JSON events with --json: its list and buttons need no
// drawing until the end. Its user is made before the view it forwards to (hence the base first).
class TTerminalLoaderView : private TLoaderCommandUser, public TForwardingLoaderView {
public:
    TTerminalLoaderView(const TGlobalOptions& global, const std::string& portName);
    // The window's "no clock yet" mark says nothing on a terminal.
    void SetClock(const std::string& text) override;

    using TLoaderCommandUser::Confirm;
    using TLoaderCommandUser::Finish;
};

using TLoaderOperation = std::function<TOutcome(TLoaderLink&, TTerminalLoaderView&, TLoaderSession&)>;
// Fills the image the session holds, for the link's port, before the port opens. Any outcome but
// Done ends the command there: nothing was sent, and the reason has been shown.
using TImageMaker = std::function<TOutcome(const TLoaderLink&, TBlockImage&)>;

// Creates the link on --port (traced, stopped by an interrupt) and makes the image; opens the port,
// refreshes, runs `operation` when the refresh read the store (otherwise the refresh's outcome is
// the run's) and closes the port; then the result goes out with --json and into
// the run log with --log. An interrupt stops the link's port; the run then ends Stopped and says
// `stoppedNote`: what that leaves in the loader.
TOutcome OnLoaderSession(const TLoaderOptions& options, const TImageMaker& makeImage, const std::string& stoppedNote,
                         const TLoaderOperation& operation);

// A loader session's view with no list or buttons to draw (a terminal, a station's slot): what the
// session says goes on to another user, and a wrapper overrides only what it changes.
#pragma once

#include "loader/LoaderSession.h"
#include "util/ForwardingDialogue.h"

class TForwardingLoaderView : public TForwardingDialogue<TLoaderView> {
public:
    using TForwardingDialogue::TForwardingDialogue;
    void FillBlockList() override {}
    void UpdateButtons() override {}
};

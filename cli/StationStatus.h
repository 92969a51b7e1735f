// --http / [Status] Http: the shift's status page (status/StatusServer.h), started before the
// shift so that the page has every board's record from the first.
#pragma once

#include "station/StationRecorder.h"
#include "station/StationView.h"
#include "status/StatusServer.h"

#include <memory>
#include <string>

// Null with `problem` empty when `http` is empty (no page); null with why in `problem` when it
// cannot be served. The shift's records reach the page through `record`'s Tap.
std::unique_ptr<TStatusServer> StartStatusPage(const std::string& http, std::shared_ptr<const TStationView> view,
                                               TStatusIdentity identity, TRecordSettings& record, std::string& problem);
// "Страница состояния: http://127.0.0.1:8080/": said at the start as a note.
std::string StatusPageNote(const TStatusServer& status);

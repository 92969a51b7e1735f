// The station's status page and API over HTTP, a sink over the station's view: it reads the view
// when a client asks and never changes the station. Each event stream reads the view with a cursor
// of its own on a thread of the server's, so a client that stops reading holds up its own stream
// only (it is told how many events it skipped, then ended when its writes time out).
//   GET /                   the page (status/StatusPage.h)
//   GET /api/status         the station now (status/StatusJson.h)
//   GET /api/records?since=ID   this shift's records after ID (all without it), a JSON array
//   GET /api/events         Server-Sent Events: each a line of `flasher-cli station --json`
#pragma once

#include "station/HttpAddress.h"
#include "station/StationView.h"
#include "status/ShiftRecords.h"
#include "status/StatusJson.h"
#include "util/Problem.h"

#include <memory>
#include <string>

class TStatusServer {
public:
    static constexpr int32_t StreamLimit = 16;     // event streams at once; more are refused with 503
    static constexpr size_t RecordsLimit = 1000;   // records in one answer; ask again with since=

    TStatusServer(std::shared_ptr<const TStationView> view, TStatusIdentity identity,
                  std::shared_ptr<const TShiftRecords> records);
    ~TStatusServer();   // Stop
    TStatusServer(const TStatusServer&) = delete;
    TStatusServer& operator=(const TStatusServer&) = delete;

    // Listens at `address` on a thread of its own. Empty when it does; otherwise why not.
    TMaybeProblem Start(const THttpAddress& address);
    // "http://127.0.0.1:8080/" (the port taken when the address asked for any).
    std::string Url() const;
    // Ends the streams and the listening; idempotent.
    void Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

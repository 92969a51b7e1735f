/*
 * Starts the shift's status page from the --http address and links the shift's records to it;
 * StartStatusPage returns either a running server or null with the reason, and StatusPageNote
 * gives the page's address.
 */
#include "cli/StationStatus.h"

#include "station/HttpAddress.h"

std::unique_ptr<TStatusServer> StartStatusPage(const std::string& http, std::shared_ptr<const TStationView> view,
                                               TStatusIdentity identity, TRecordSettings& record, std::string& problem)
{
    // Cleared first, so a null result with an empty problem means no page was asked for.
    problem.clear();
    if (http.empty()) return nullptr;
    THttpAddress address;
    if (!ParseHttpAddress(http, address, problem)) {
        problem = "страница состояния: " + problem;
        return nullptr;
    }
    // Shared by the server and by the Tap below; the Tap is set only after the server has started,
    // so a page that failed gets no records.
    auto records = std::make_shared<TShiftRecords>();
    auto status = std::make_unique<TStatusServer>(std::move(view), std::move(identity), records);
    if (TMaybeProblem refused = status->Start(address)) {
        problem = refused->Reason();
        return nullptr;
    }
    record.Tap = [records](const std::string& line) { records->Add(line); };
    return status;
}

std::string StatusPageNote(const TStatusServer& status) { return "Страница состояния: " + status.Url(); }

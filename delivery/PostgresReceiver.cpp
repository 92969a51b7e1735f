#include "delivery/PostgresReceiver.h"

#include <libpq-fe.h>

namespace {
// The same row the ready hook makes: the record as jsonb, and the columns taken from it.
constexpr const char* InsertRecord =
    "INSERT INTO flasher_records (id, time, station, slot, outcome, firmware_sha256, unit, attempt, record) "
    "SELECT (r->>'id')::uuid, (r->>'time')::timestamptz, COALESCE(r->>'station', r->>'host'), r->>'slot', "
    "r->>'outcome', r->>'firmware_sha256', NULLIF(r->>'unit', ''), NULLIF((r->>'attempt')::integer, 0), r "
    "FROM (SELECT $1::jsonb AS r) AS given ON CONFLICT (id) DO NOTHING";

// libpq's message, its line ends dropped.
std::string Said(const char* text)
{
    std::string said = text ? text : "";
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    for (char& c : said)
        if (c == '\n') c = ' ';
    return said;
}
}   // namespace

struct TPostgresReceiver::TImpl {
    const std::string Service;
    PGconn* Link = nullptr;

    void Drop()
    {
        if (Link) PQfinish(Link);
        Link = nullptr;
    }
};

TPostgresReceiver::TPostgresReceiver(std::string service) : impl_(std::make_unique<TImpl>(TImpl{std::move(service)})) {}

TPostgresReceiver::~TPostgresReceiver() { impl_->Drop(); }

TReceived TPostgresReceiver::Deliver(const std::string& line, const TDeliveryCutOff& cutOff)
{
    TImpl& i = *impl_;
    std::string where = "база данных (служба " + i.Service + ")";
    if (cutOff.load() && DeliveryClockMs() >= cutOff.load()) return {false, true, {}, {}};
    if (i.Link && PQstatus(i.Link) != CONNECTION_OK) i.Drop();
    if (!i.Link) {
        // The service's name goes to libpq as a parameter of its own, never spliced into a
        // connection string; an unreachable server is given up after 10 s.
        const char* keys[] = {"service", "connect_timeout", nullptr};
        const char* values[] = {i.Service.c_str(), "10", nullptr};
        i.Link = PQconnectdbParams(keys, values, 0);
        if (PQstatus(i.Link) != CONNECTION_OK) {
            std::string reason = Said(PQerrorMessage(i.Link));
            i.Drop();
            return {false, false, where + " недоступна: " + reason, reason};
        }
    }
    const char* values[] = {line.c_str()};
    PGresult* result = PQexecParams(i.Link, InsertRecord, 1, nullptr, values, nullptr, nullptr, 0);
    bool took = PQresultStatus(result) == PGRES_COMMAND_OK;
    std::string reason = took ? std::string() : Said(PQresultErrorMessage(result));
    if (!took && reason.empty()) reason = Said(PQerrorMessage(i.Link));
    PQclear(result);
    if (took) return {true, false, {}, {}};
    if (PQstatus(i.Link) != CONNECTION_OK) i.Drop();
    return {false, false, where + " не приняла запись: " + reason, reason};
}

bool PostgresBuilt() { return true; }

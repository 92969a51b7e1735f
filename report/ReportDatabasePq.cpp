/*
 * Reads the records with libpq: it connects, runs one query and passes each row's text to
 * builder.AddLine. The connection and result are held by unique_ptr with PQfinish and PQclear, so
 * each return frees them.
 */
#include "report/ReportDatabase.h"

#include <libpq-fe.h>

#include <memory>

TMaybeProblem ReadDatabaseRecords(const std::string& service, TReportBuilder& builder)
{
    // The service's name goes to libpq as a parameter of its own, never spliced into a connection string.
    const char* keys[] = {service.empty() ? nullptr : "service", nullptr};
    // An empty name leaves both arrays starting with nullptr, so libpq gets no keywords at all.
    const char* values[] = {service.empty() ? nullptr : service.c_str(), nullptr};
    // An expand_dbname of 0 keeps libpq from reading any value as a connection string.
    std::unique_ptr<PGconn, decltype(&PQfinish)> link(PQconnectdbParams(keys, values, 0), PQfinish);
    if (PQstatus(link.get()) != CONNECTION_OK)
        return TProblem(TProblemKind::Other, std::string("база данных: ") + PQerrorMessage(link.get()));
    std::unique_ptr<PGresult, decltype(&PQclear)> rows(
        PQexec(link.get(), "SELECT record::text FROM flasher_records ORDER BY time, id"), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK)
        return TProblem(TProblemKind::Other, std::string("база данных: ") + PQresultErrorMessage(rows.get()));
    // A NULL column comes back from PQgetvalue as an empty string.
    for (int i = 0; i < PQntuples(rows.get()); ++i) builder.AddLine(PQgetvalue(rows.get(), i, 0));
    return std::nullopt;
}

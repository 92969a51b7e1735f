// The station's records inserted into PostgreSQL's flasher_records (dist/hooks/flasher-records.sql)
// through libpq: one connection, made again after any failure, the record a parameter of one
// INSERT ... ON CONFLICT (id) DO NOTHING (never on a command line). A record counts as taken once
// the insert committed, whether it added the row or found it there. The server, the user and the
// password come from libpq's own files for the service named (pg_service.conf, .pgpass).
#pragma once

#include "delivery/RecordReceiver.h"

#include <memory>
#include <string>

class TPostgresReceiver : public TRecordReceiver {
public:
    explicit TPostgresReceiver(std::string service);
    ~TPostgresReceiver() override;
    TPostgresReceiver(const TPostgresReceiver&) = delete;
    TPostgresReceiver& operator=(const TPostgresReceiver&) = delete;

    TReceived Deliver(const std::string& line, const TDeliveryCutOff& cutOff) override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Whether this build inserts records into PostgreSQL itself (Linux with libpq).
bool PostgresBuilt();

// Builds without libpq (Windows): the station refuses Postgres= before it gets here.
#include "delivery/PostgresReceiver.h"

struct TPostgresReceiver::TImpl {};

TPostgresReceiver::TPostgresReceiver(std::string) {}
TPostgresReceiver::~TPostgresReceiver() = default;

TReceived TPostgresReceiver::Deliver(const std::string&, const TDeliveryCutOff&)
{
    return {false, false, "эта сборка не отправляет записи в PostgreSQL", {}};
}

bool PostgresBuilt() { return false; }

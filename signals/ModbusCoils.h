// A Modbus I/O module's coils (a relay module's outputs), over TCP or a serial line (RTU), through
// libmodbus. Only what changed since the module last took it is written; after a lost connection
// everything is written again, as the module may have been powered off meanwhile.
#pragma once

#include "station/LineDevices.h"
#include "util/Problem.h"

#include <map>
#include <memory>

class TModbusCoils {
public:
    TModbusCoils(const TModbusAddress& address, int32_t unit);
    ~TModbusCoils();
    TModbusCoils(const TModbusCoils&) = delete;
    TModbusCoils& operator=(const TModbusCoils&) = delete;

    // False where this build has no libmodbus (Windows): Modbus= is refused there.
    static bool Available();
    // Connects when it is not, then writes the coils that differ. Empty when the module took them;
    // otherwise why not (the connection is dropped, so the next call starts afresh).
    TMaybeProblem Write(const std::map<int32_t, bool>& coils);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

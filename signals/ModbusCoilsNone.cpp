// A build without libmodbus (Windows): the station refuses Modbus= before the shift.
#include "signals/ModbusCoils.h"

struct TModbusCoils::TImpl {};

TModbusCoils::TModbusCoils(const TModbusAddress&, int32_t) : impl_(std::make_unique<TImpl>()) {}

TModbusCoils::~TModbusCoils() = default;

bool TModbusCoils::Available() { return false; }

TMaybeProblem TModbusCoils::Write(const std::map<int32_t, bool>&)
{
    return TProblem(TProblemKind::Other, "Modbus в этой сборке недоступен");
}

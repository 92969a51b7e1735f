/*
 * Drives a Modbus module's coils through libmodbus, keeping one context that Write opens on
 * demand. TImpl holds the address, the unit, the context and Taken, the value each coil was last
 * written with, and Write skips any coil whose Taken value already matches. Every failure after
 * the context exists goes through Failed, which frees the context and clears Taken, so the next
 * Write reconnects and writes every coil again.
 */
#include "signals/ModbusCoils.h"

#include <modbus.h>

#include <cerrno>

namespace {
// How long the module may take to answer, and to accept a connection: a dead module costs the
// lights' own thread this much, never a board.
constexpr uint32_t AnswerMicros = 500000;

modbus_t* NewContext(const TModbusAddress& a)
{
    // Rtu picks a serial context on Device with its line settings; otherwise TCP to Host, with the
    // port passed as a decimal string.
    if (a.Rtu) return modbus_new_rtu(a.Device.c_str(), a.Baud, a.Parity, a.DataBits, a.StopBits);
    return modbus_new_tcp_pi(a.Host.c_str(), std::to_string(a.Port).c_str());
}
}   // namespace

struct TModbusCoils::TImpl {
    TModbusAddress Address;
    int32_t Unit = 1;
    modbus_t* Context = nullptr;
    std::map<int32_t, bool> Taken;   // what the module holds, as far as we know

    void Drop()
    {
        if (Context) {
            modbus_close(Context);
            modbus_free(Context);
        }
        Context = nullptr;
        Taken.clear();
    }
    TMaybeProblem Failed()
    {
        // errno is read before Drop, so the cleanup cannot change the reason reported.
        std::string reason = modbus_strerror(errno);
        Drop();
        return TProblem(TProblemKind::Other, reason);
    }
    TMaybeProblem Connect()
    {
        Context = NewContext(Address);
        // Context stays null, so the next Write tries to connect again.
        if (!Context) return TProblem(TProblemKind::Other, modbus_strerror(errno));
        modbus_set_slave(Context, Unit);
        modbus_set_response_timeout(Context, 0, AnswerMicros);
        // A failed connect frees the context too, leaving Context null.
        if (modbus_connect(Context) != 0) return Failed();
        return std::nullopt;
    }
};

TModbusCoils::TModbusCoils(const TModbusAddress& address, int32_t unit) : impl_(std::make_unique<TImpl>())
{
    impl_->Address = address;
    impl_->Unit = unit;
}

TModbusCoils::~TModbusCoils() { impl_->Drop(); }

bool TModbusCoils::Available() { return true; }

TMaybeProblem TModbusCoils::Write(const std::map<int32_t, bool>& coils)
{
    if (!impl_->Context)
        if (TMaybeProblem failed = impl_->Connect()) return failed;
    for (auto [coil, on] : coils) {
        auto known = impl_->Taken.find(coil);
        if (known != impl_->Taken.end() && known->second == on) continue;
        // modbus_write_bit returns the count written, 1 on success; a failure stops the loop, and
        // later coils wait for the next call.
        if (modbus_write_bit(impl_->Context, coil, on ? 1 : 0) != 1) return impl_->Failed();
        impl_->Taken[coil] = on;
    }
    return std::nullopt;
}

/*
 * Parses the line devices' addresses and the keys of the station file's signals and label
 * sections. ReadSignalsKey and ReadLabelKey check each value with Number or the address parsers
 * and answer Unknown, Taken or Refused, with the message in reason, like the job keys. Each
 * address parser fills a local copy and writes its output only on success.
 */
#include "station/LineDevices.h"

#include "station/JobShiftKeys.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {
TKeyRead Refuse(std::string& reason, std::string text)
{
    reason = std::move(text);
    return TKeyRead::Refused;
}

bool Number(const std::string& text, int32_t low, int32_t high, int32_t& value)
{
    // Nine digits at most fit in int32, so stoi cannot overflow; signs and spaces are refused.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

// "HOST:PORT" with the port optional; an IPv6 host in brackets.
bool HostAndPort(const std::string& text, std::string& host, int32_t& port)
{
    size_t colon = text.rfind(':');
    bool bracketed = !text.empty() && text.front() == '[';
    // A colon inside an IPv6 host's brackets does not separate a port: "[::1]" has no port, and
    // "[::1]:502" has port 502.
    if (colon != std::string::npos && (!bracketed || colon > text.find(']'))) {
        if (!Number(text.substr(colon + 1), 1, 65535, port)) return false;
        host = text.substr(0, colon);
    } else {
        host = text;
    }
    if (bracketed && host.size() > 2 && host.back() == ']') host = host.substr(1, host.size() - 2);
    return !host.empty() && host.find_first_of(" /") == std::string::npos;
}

std::string FullName(const std::string& folder, const std::string& name)
{
    std::filesystem::path path(name);
    // A relative name is joined to the station file's folder; an absolute name, or an empty
    // folder, leaves the name as written.
    if (path.is_absolute() || folder.empty()) return name;
    return (std::filesystem::path(folder) / path).string();
}

constexpr const char* ModbusForm = "ожидается tcp://УЗЕЛ:ПОРТ или rtu:УСТРОЙСТВО:СКОРОСТЬ:8N1";
constexpr int32_t MaxCoil = 65535;
}   // namespace

bool ParseModbusAddress(const std::string& text, TModbusAddress& address, std::string& reason)
{
    TModbusAddress a;
    // Set before parsing, so every false return below carries it.
    reason = std::string("«") + text + "»: " + ModbusForm;
    if (text.starts_with("tcp://")) {
        if (!HostAndPort(text.substr(6), a.Host, a.Port)) return false;
        address = a;
        return true;
    }
    if (!text.starts_with("rtu:")) return false;
    // The device may hold colons itself (a by-path name): speed and frame are the last two fields.
    std::string rest = text.substr(4);
    // "rtu:/dev/serial/by-path/x:0:19200:8N1" gives device "/dev/serial/by-path/x:0", speed 19200
    // and frame "8N1".
    size_t frameAt = rest.rfind(':');
    if (frameAt == std::string::npos) return false;
    // When frameAt is 0, frameAt - 1 wraps to npos and rfind finds that same colon again; the
    // baudAt == 0 test then refuses it, as it refuses an empty device.
    size_t baudAt = rest.rfind(':', frameAt - 1);
    if (baudAt == std::string::npos || baudAt == 0) return false;
    std::string frame = rest.substr(frameAt + 1);
    a.Rtu = true;
    a.Device = rest.substr(0, baudAt);
    if (!Number(rest.substr(baudAt + 1, frameAt - baudAt - 1), 1200, 921600, a.Baud)) return false;
    // Data bits 5 to 8, parity N, E or O in either case, stop bits 1 or 2: "8e1" gives 8, 'E' and
    // 1.
    if (frame.size() != 3 || frame[0] < '5' || frame[0] > '8' || (frame[2] != '1' && frame[2] != '2')) return false;
    char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(frame[1])));
    if (parity != 'N' && parity != 'E' && parity != 'O') return false;
    a.DataBits = frame[0] - '0';
    a.Parity = parity;
    a.StopBits = frame[2] - '0';
    address = a;
    return true;
}

bool ParsePrinterAddress(const std::string& text, TPrinterAddress& address, std::string& reason)
{
    TPrinterAddress a;
    reason = "«" + text + "»: ожидается tcp://УЗЕЛ:9100 или cups:ОЧЕРЕДЬ";
    if (text.starts_with("cups:")) {
        a.Cups = true;
        a.Queue = text.substr(5);
        if (a.Queue.empty() || a.Queue.find_first_of(" \t/") != std::string::npos) return false;
    } else if (!text.starts_with("tcp://") || !HostAndPort(text.substr(6), a.Host, a.Port)) {
        return false;
    }
    address = a;
    return true;
}

TKeyRead ReadSignalsKey(const std::string& key, const std::string& lower, const std::string& value,
                        const std::string& folder, TSignalsEntry& entry, std::string& reason)
{
    // The five coil keys share one range check through a pointer to the field each one sets.
    // Number assigns before it tests the range, so a refused value is left in that field.
    int32_t* coil = lower == "green"       ? &entry.Green
                    : lower == "yellow"    ? &entry.Yellow
                    : lower == "red"       ? &entry.Red
                    : lower == "buzzer"    ? &entry.Buzzer
                    : lower == "slotlamps" ? &entry.SlotLamps
                                           : nullptr;
    if (coil) {
        if (!Number(value, 0, MaxCoil, *coil))
            return Refuse(reason, key + " «" + value + "»: ожидается номер катушки (coil) от 0 до 65535");
    } else if (lower == "modbus") {
        // reason already quotes the value and gives the expected form, so only the key name goes
        // in front. The text as written is kept alongside the parsed address.
        if (!ParseModbusAddress(value, entry.Address, reason)) return Refuse(reason, "Modbus " + reason);
        entry.Modbus = value;
    } else if (lower == "modbusunit") {
        if (!Number(value, 0, 247, entry.Unit))
            return Refuse(reason, "ModbusUnit «" + value + "»: ожидается номер устройства от 0 до 247");
    } else if (lower == "signalcommand") {
        if (value.empty()) return Refuse(reason, "SignalCommand без команды");
        entry.Command = value;
        entry.Folder = folder;
    } else if (lower == "waitinglimit") {
        if (!Number(value, 0, 86400, entry.WaitingLimit))
            return Refuse(reason, "WaitingLimit «" + value + "»: ожидается время в секундах от 0 до 86400");
    } else if (lower == "atend") {
        std::string state = Lower(value);
        if (state != "off" && state != "green" && state != "yellow" && state != "red")
            return Refuse(reason, "AtEnd «" + value + "»: ожидается off, green, yellow или red");
        entry.AtEnd = state;
    } else {
        return TKeyRead::Unknown;
    }
    return TKeyRead::Taken;
}

TKeyRead ReadLabelKey(const std::string& key, const std::string& lower, const std::string& value,
                      const std::string& folder, TLabelEntry& label, std::string& reason)
{
    (void)key;
    if (lower == "template") {
        if (value.empty()) return Refuse(reason, "Template без имени файла");
        label.Template = FullName(folder, value);
    } else if (lower == "printer") {
        TPrinterAddress address;
        // Parsed only to check it; Printer keeps the text as written.
        if (!ParsePrinterAddress(value, address, reason)) return Refuse(reason, "Printer " + reason);
        label.Printer = value;
    } else if (lower == "print") {
        std::string which = Lower(value);
        if (which != "passed" && which != "all")
            return Refuse(reason, "Print «" + value + "»: ожидается passed или all");
        // Either case is accepted; only "all" sets All.
        label.All = which == "all";
    } else {
        return TKeyRead::Unknown;
    }
    return TKeyRead::Taken;
}

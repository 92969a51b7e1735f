// The line's devices a station file names besides the job: the signals the operator sees from
// across the room ([Signals]: a Modbus module's coils, a command) and the label printed for a
// board ([Label]). Read here with the rest of the file, so a bad value is refused with its line;
// the sinks that drive them live above the station (signals/, labels/).
//
//   [Signals]
//   Modbus=tcp://192.168.1.50:502   ; or rtu:/dev/ttyUSB9:9600:8N1
//   ModbusUnit=1                    ; the module's unit id, 0..247; default 1
//   Green=0                         ; the coil of each output; an output not given is not driven
//   Yellow=1
//   Red=2
//   Buzzer=3
//   SlotLamps=8                     ; a green and a red coil per slot from here on: 8, 9 for the first
//   SignalCommand=./tower           ; run with the state's name (green, yellow, red, off) on each change
//   WaitingLimit=600                ; red once records waited for the hook this many seconds; 0: never
//   AtEnd=off                       ; what the tower shows when the station ends: off, green, yellow, red
//
//   [Label]
//   Template=label.zpl              ; the printer's own language with {fields}
//   Printer=tcp://192.168.1.60:9100 ; raw, or cups:QUEUE (lp -o raw)
//   Print=passed                    ; passed (default) or all
#pragma once

#include <cstdint>
#include <string>

// Where the Modbus module is.
struct TModbusAddress {
    bool Rtu = false;
    std::string Host;   // TCP
    int32_t Port = 502;
    std::string Device;   // RTU: the serial device, its speed and frame
    int32_t Baud = 9600;
    char Parity = 'N';   // 'N', 'E' or 'O'
    int32_t DataBits = 8;
    int32_t StopBits = 1;
};

// "tcp://HOST:PORT" or "rtu:DEVICE:BAUD:8N1"; false, with why, for anything else.
bool ParseModbusAddress(const std::string& text, TModbusAddress& address, std::string& reason);

struct TSignalsEntry {
    std::string Modbus;   // as written; empty: no module
    TModbusAddress Address;
    int32_t Unit = 1;
    int32_t Green = -1, Yellow = -1, Red = -1, Buzzer = -1, SlotLamps = -1;   // coils; -1: not driven
    std::string Command;                                                      // SignalCommand; empty: none
    std::string Folder;                                                       // where it runs: the station file's
    int32_t WaitingLimit = 0;   // seconds; 0: never red for waiting records
    std::string AtEnd = "off";
    bool Any() const { return !Modbus.empty() || !Command.empty(); }
};

struct TLabelEntry {
    std::string Template;   // full path; empty: no labels
    std::string Printer;    // tcp://HOST:PORT or cups:QUEUE
    bool All = false;       // Print=all: failed boards get a label too
    bool Any() const { return !Template.empty(); }
};

// Where a label goes.
struct TPrinterAddress {
    bool Cups = false;
    std::string Host;   // raw TCP
    int32_t Port = 9100;
    std::string Queue;   // CUPS
};

// "tcp://HOST:PORT" (PORT 9100 when left out) or "cups:QUEUE"; false, with why, for anything else.
bool ParsePrinterAddress(const std::string& text, TPrinterAddress& address, std::string& reason);

enum class TKeyRead;
// A [Signals] or [Label] key: `key` as written, `lower` in lower case, relative names from `folder`.
TKeyRead ReadSignalsKey(const std::string& key, const std::string& lower, const std::string& value,
                        const std::string& folder, TSignalsEntry& entry, std::string& reason);
TKeyRead ReadLabelKey(const std::string& key, const std::string& lower, const std::string& value,
                      const std::string& folder, TLabelEntry& label, std::string& reason);

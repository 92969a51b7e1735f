// What every run-log line says, whichever command or front end made it: the usual fields, in
// this order: time, host, command, port, usb_serial, firmware_sha256, fonts_sha256, exit, text,
// seconds. A station's board adds its own after them.
#pragma once

#include "util/Dialogue.h"
#include "util/JsonLine.h"

#include <string>

// What a run was given.
struct TRunFacts {
    std::string Command;          // "program", "station"
    std::string FirmwareSha256;   // of the image sent; empty when none was
    std::string FontsSha256;      // of the fonts file; empty without one
};

// How one board's run ended.
struct TRunEnd {
    std::string Time;   // UTC, "2026-12-11T14:36:20Z"
    std::string Port;
    std::string UsbSerial;   // of the port's adapter, read when the port opened
    TOutcome Outcome = TOutcome::Done;
    std::string Text;   // the outcome in the system's words
    double Seconds = 0;
};

TJsonLine RunRecord(const TRunFacts& facts, const TRunEnd& end);

// The station file: the job and the slots, in the project's INI form, UTF-8.
//
//   ; comments start with ';' or '#'; a ';' after a blank ends a line's value
//   [Job]
//   Firmware=board.bin        ; the 9747-byte firmware file; none: the built-in firmware
//   Fonts=fonts.gly           ; also write these fonts; optional
//   LoaderBlock=1             ; store the firmware (with the fonts) into this loader block, 1..8; optional
//   LoaderName=Табло 3.00     ; the block's name (63 characters at most); with LoaderBlock only
//   FormatLoader=yes          ; yes: format any loader whose store is not valid; no: none; see below
//   Settle=500                ; ms a port settles after it appears, 0..60000; default 500
//   FirmwareSha256=3f2a...    ; the job's lock: the firmware file's SHA-256 (as sha256sum prints it);
//   FontsSha256=91c0...       ; the fonts file's; a file that differs refuses the job
//   Operator=Иванова          ; who works and which batch: into every board's record; the command
//   Batch=2026-12-13/7        ; line's --operator and --batch override them
//   FlagAfter=3               ; a slot whose boards failed this many times in a row is flagged
//                             ; until a board passes there; default 3, 0: never (also in [Slots])
//   PowerCycle=yes            ; a port that vanished while its board was at work and stays away
//   PowerCycleAfter=10        ; this many seconds (1..3600, default 10) is switched off and on
//                             ; again, once (Linux: the hub's port power or the adapter's
//                             ; `authorized`); default no
//
//   [Slots]
//   A1=/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.1:1.0-port0
//   A2=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ1XB-if00-port0
//   A3=/dev/ttyUSB2
//   A4=usb:1-1.4.2            ; the socket by the kernel's own name of its USB port chain (Linux):
//   A5=usb:1-1.4.3:1.1        ; no udev link needed; ":1.1" picks one tty of an adapter with several
//   A6=usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)   ; Windows: the socket's location path
//
//   [Record]                  ; optional; flasher-cli's --log, --on-result, --on-result-timeout override it
//   Log=shift.jsonl           ; the run log: a line per board and the shift's summary
//   OnResult=./send-record    ; run through the shell per board, the board's line on its stdin,
//                             ; in the station file's folder
//   OnResultTimeout=10        ; seconds an OnResult command may take, 0.1..3600; default 10
//   Mqtt=/etc/flasher/mqtt.conf   ; publish each record to an MQTT broker itself (Linux): the hook's
//                             ; options file, mosquitto_pub's options one per line, chmod 600
//   MqttTopic=flasher         ; the topics' first level: PREFIX/STATION/SLOT; default flasher
//   Postgres=factory          ; insert each record into PostgreSQL itself (Linux): a libpq service
//   [Status]                  ; optional; flasher-cli's --http overrides it
//   Http=127.0.0.1:8080       ; the status page and its API: ADDRESS:PORT, or PORT on the loopback address
//
// A slot is a label and the port it is bound to: a physical socket (/dev/serial/by-path/... on
// Linux, the device's location path, PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2), on Windows),
// a by-id name or a port name. Relative file names and slot paths are taken from the station file's
// folder. Labels are told apart whatever their letters' case, ports by the socket they name.
//
// Without FormatLoader a job that stores a block formats a blank loader (its flash never written,
// as on a new board: there is nothing in it to lose) and refuses any other whose store is not
// valid: a damaged store, or one that holds something else, may hold blocks someone wants, and
// only FormatLoader=yes lets the station wipe them. FormatLoader=no refuses even a blank one, so
// every new board fails: the station says so before the shift.
//
// FirmwareSha256 pins the 9747 bytes of the firmware file, or without Firmware those the build
// embedded; `flasher-cli station --check` prints both lines for the job as it stands.
#pragma once

#include "delivery/TopicNames.h"
#include "station/LineDevices.h"
#include "station/PortWatch.h"
#include "util/Problem.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TSlotEntry {
    std::string Label;
    std::string Port;
    TSlotBinding Binding = TSlotBinding::PortName;
    int32_t Line = 0;   // where the file names it
    std::string Key;    // SlotPortKey(Port): the socket it names, whatever way it is written
};

// Which loaders a job that stores a block formats when their store is not valid.
enum class TLoaderFormatting {
    Blank,   // FormatLoader not given: a blank one only (never written, a new board's)
    Never,   // FormatLoader=no
    Any,     // FormatLoader=yes: blank, unformatted or damaged
};

// Whether each board carries its unit's code, scanned before it is programmed.
enum class TUnitCodeUse { Off, Optional, Required };
// What a check-in that could not answer does to the board.
enum class TCheckInDown { Refuse, Allow };

// The unit codes, their scanners, the factory's check-in and the crew rule (station/UnitKeys.h).
struct TUnitEntry {
    TUnitCodeUse Use = TUnitCodeUse::Off;
    std::string Pattern;         // ECMAScript; the whole code must match; empty: any code
    int32_t WaitSeconds = 60;    // how long a board plugged without a code waits for one
    std::string Scanner;         // the bench's USB serial scanner; empty: none
    int32_t ScannerBaud = 9600;  // 8N1, as serial scanners are set by default
    std::string ScannerPrefix;   // stripped from every scan where it starts it
    std::string ScannerSuffix;   // likewise at its end
    bool Reprogram = false;      // a code that passed in this batch may be programmed again
    std::string CheckIn;         // the factory's check before programming; empty: none
    double CheckInSeconds = 10;
    TCheckInDown CheckInDown = TCheckInDown::Refuse;
    bool CrewRequired = false;   // no board programmed before the operator and the batch are given
    std::string BadgePattern;    // a scan that matches it is an operator's badge; empty: no badges
    // The slots' own scanners ([Slots] Scanner= after a slot's line), by the slot's label.
    std::map<std::string, std::string> SlotScanners;
    bool Wanted() const { return Use != TUnitCodeUse::Off; }
};

struct TJobEntry {
    std::string Firmware;      // full path; empty: the built-in firmware
    std::string Fonts;         // full path; empty: no fonts
    int32_t LoaderBlock = 0;   // 1..8; 0: nothing stored in the loader
    std::string LoaderName;
    TLoaderFormatting FormatLoader = TLoaderFormatting::Blank;
    std::string FirmwareSha256;   // the pinned SHA-256 of the firmware file, lower case; empty: not pinned
    std::string FontsSha256;      // likewise of the fonts file
    std::string Operator;         // who works the shift; empty: not said
    std::string Batch;            // which batch the boards are
    std::string Station;          // the station's name in its records; empty: StationNameOf's default
    int32_t FlagAfter = 3;        // failed boards in a row that flag a slot; 0: never
    bool PowerCycle = false;        // switch a lost adapter's socket off and on (serial/PortPower.h)
    int32_t PowerCycleAfter = 10;   // seconds the adapter stays away before that
    TUnitEntry Units;
};

// Where each board's record goes, besides the front end's own output.
struct TRecordEntry {
    std::string Log;        // full path of the run log; empty: none
    std::string OnResult;   // the command run per board; empty: none
    double OnResultSeconds = 10;
    std::string Mqtt;                    // full path of the broker's options file; empty: none
    std::string MqttTopic = DefaultTopicPrefix;   // the topics' prefix
    std::string Postgres;                // a libpq service name; empty: none
};

// [Status]: the status page, off unless named.
struct TStatusEntry {
    std::string Http;   // "127.0.0.1:8080" (station/HttpAddress.h); empty: no page
};

struct TStationFile {
    std::string Path;
    std::string Folder;   // the station file's: relative names and OnResult's working folder
    TJobEntry Job;
    std::vector<TSlotEntry> Slots;
    TRecordEntry Record;
    TSignalsEntry Signals;   // [Signals]: lamps and buzzer (station/LineDevices.h)
    TLabelEntry Label;       // [Label]: a label per board
    TStatusEntry Status;
    int32_t SettleMs = 500;
};

constexpr size_t StationFileLimit = 1 << 20;
constexpr int32_t MaxSettleMs = 60000;
constexpr double MaxOnResultSeconds = 3600;
constexpr int32_t MaxPowerCycleAfter = 3600;
// The time an OnResult command may take, as the file and the command line take it: seconds from
// 0.1 to 3600 ("10", "0.5", "2,5"). False, `seconds` untouched, for anything else.
bool ParseOnResultSeconds(const std::string& text, double& seconds);
// Why a time was refused: "ожидается время в секундах от 0.1 до 3600".
constexpr const char* OnResultSecondsRule = "ожидается время в секундах от 0.1 до 3600";

// Reads and checks `path`. Empty when it is taken; otherwise why not, as every front end says it:
// "path:line: reason", or "path: reason" when the file as a whole is refused.
TMaybeProblem ReadStationFile(const std::string& path, TStationFile& file);
// The station's name in its records and to the factory's check-in: [Job] Station=, or by default
// the station file's name on this host, "bench@pc-7": stations sharing a computer are told apart.
std::string StationNameOf(const TStationFile& file);
// The same for the file's text, relative names taken from `folder`: the reason alone, and `line`
// the line refused (0: the text as a whole).
TMaybeProblem ParseStationText(const std::string& text, const std::string& folder, TStationFile& file, int32_t& line);

// A slot's label as labels are compared: Latin and Cyrillic letters in one case.
std::string SlotLabelKey(const std::string& label);

// "гнездо", "by-id", "порт"
const char* BindingText(TSlotBinding binding);

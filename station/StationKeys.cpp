/*
 * Holds the fixed table of every key a station file accepts, each with its section, its name and
 * an example value, and answers lookups against it. FindStationKey and StationKeyList both walk
 * the table from the start and match section and key names through SameName, which ignores case
 * byte by byte. The table is constexpr and never changes, so the span StationKeys returns, and any
 * pointer FindStationKey returns, stays valid for the whole run.
 */
#include "station/StationKeys.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {
// clang-format off
constexpr TStationKey Keys[] = {
    {"Job", "Firmware", "board.bin"},
    {"Job", "Fonts", "extra.gly"},
    {"Job", "LoaderBlock", "1"},
    {"Job", "LoaderName", "Табло 3.00"},
    {"Job", "FormatLoader", "yes"},
    {"Job", "Settle", "500"},
    {"Job", "FirmwareSha256", "3f2a0000000000000000000000000000000000000000000000000000000000aa"},
    {"Job", "FontsSha256", "91c00000000000000000000000000000000000000000000000000000000000bb"},
    {"Job", "Operator", "Иванова"},
    {"Job", "Batch", "2026-12/7"},
    {"Job", "Station", "bench-2"},
    {"Job", "FlagAfter", "3"},
    {"Job", "PowerCycle", "yes"},
    {"Job", "PowerCycleAfter", "10"},
    {"Job", "UnitCode", "required"},
    {"Job", "UnitPattern", "[0-9A-Z]{8}"},
    {"Job", "UnitWait", "60"},
    {"Job", "Scanner", "/dev/serial/by-id/usb-scanner"},
    {"Job", "ScannerBaud", "9600"},
    {"Job", "ScannerPrefix", "]C1"},
    {"Job", "ScannerSuffix", "#"},
    {"Job", "Reprogram", "no"},
    {"Job", "CheckIn", "./flasher-postgres-checkin"},
    {"Job", "CheckInTimeout", "10"},
    {"Job", "CheckInDown", "refuse"},
    {"Job", "Crew", "required"},
    {"Job", "BadgePattern", "B[0-9]{5}"},
    {"Slots", "FlagAfter", "3"},
    {"Slots", "Scanner", "/dev/serial/by-id/usb-scanner-A1"},
    {"Record", "Log", "shift.jsonl"},
    {"Record", "OnResult", "./send-record"},
    {"Record", "OnResultTimeout", "10"},
    {"Record", "Mqtt", "mqtt.conf"},
    {"Record", "MqttTopic", "flasher"},
    {"Record", "Postgres", "factory"},
    {"Signals", "Modbus", "tcp://127.0.0.1:502"},
    {"Signals", "ModbusUnit", "1"},
    {"Signals", "Green", "0"},
    {"Signals", "Yellow", "1"},
    {"Signals", "Red", "2"},
    {"Signals", "Buzzer", "3"},
    {"Signals", "SlotLamps", "8"},
    {"Signals", "SignalCommand", "./tower"},
    {"Signals", "WaitingLimit", "600"},
    {"Signals", "AtEnd", "off"},
    {"Label", "Template", "label.zpl"},
    {"Label", "Printer", "tcp://127.0.0.1:9100"},
    {"Label", "Print", "passed"},
    {"Status", "Http", "127.0.0.1:8080"},
};
// clang-format on

bool SameName(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal returns false as soon as the lengths differ, so "Log" never
    // matches "LogX"; equal lengths are then compared byte by byte after tolower, so "record"
    // matches "Record".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative
        // values, which it does not accept.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}
}   // namespace

std::span<const TStationKey> StationKeys() { return Keys; }

const TStationKey* FindStationKey(std::string_view section, std::string_view key)
{
    // A linear scan: the first entry whose section and name both match wins, so
    // FindStationKey("record", "LOG") finds the Record/Log entry.
    auto found = std::find_if(std::begin(Keys), std::end(Keys), [&](const TStationKey& k) {
        return SameName(k.Section, section) && SameName(k.Name, key);
    });
    return found == std::end(Keys) ? nullptr : found;
}

std::string StationKeyList(std::string_view section)
{
    std::string list;
    for (const TStationKey& k : Keys) {
        // Sections are matched ignoring case as well. A section with no keys gives an empty
        // string, and names come in table order, so "Record" gives "Log, OnResult,
        // OnResultTimeout, Mqtt, MqttTopic, Postgres".
        if (!SameName(k.Section, section)) continue;
        if (!list.empty()) list += ", ";
        list += k.Name;
    }
    return list;
}

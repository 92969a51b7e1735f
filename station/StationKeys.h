// Every key a station file takes, section by section. The parser refuses any key not here, and the
// station guide's table of keys is checked against this one, so a key cannot be added to the file
// without its line in the guide.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct TStationKey {
    const char* Section;   // "Job", "Slots" or "Record", as the file writes it
    const char* Name;      // as the file and the guide write it
    const char* Example;   // a value the parser takes, for the test that every key here is read
};

std::span<const TStationKey> StationKeys();

// The key of `section` named `key`, both compared whatever their case; null when there is none.
const TStationKey* FindStationKey(std::string_view section, std::string_view key);

// "Log, OnResult, OnResultTimeout": the keys of `section`, for the refusal of an unknown one.
std::string StationKeyList(std::string_view section);

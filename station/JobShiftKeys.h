// The [Job] keys of a production floor's shift: the job's lock (FirmwareSha256, FontsSha256), who
// works and which batch (Operator, Batch) and when a slot is flagged (FlagAfter, also taken in
// [Slots]). The station file's parser hands them here.
#pragma once

#include "station/StationFile.h"

#include <string>

enum class TKeyRead {
    Unknown,   // none of these keys
    Taken,
    Refused,   // one of them, with a value it does not take: `reason` says why
};

// `key` as written, `lower` in lower case.
TKeyRead ReadJobShiftKey(const std::string& key, const std::string& lower, const std::string& value, TJobEntry& job,
                         std::string& reason);

// Operator and Batch take at most this many characters.
constexpr int MaxCrewText = 100;

// "2026-12-11T14:36:20Z": the UTC time of a run-log line or of a board record's start and end; and
// such a time as the screen says it, in the computer's local time with its offset.
#pragma once

#include <cstdint>
#include <string>

std::string UtcNow();
// Seconds since 1970 of "2026-12-11T14:36:20Z"; false when the text is not such a time.
bool UtcSeconds(const std::string& utc, int64_t& seconds);
// "17:36:20 UTC+3" (offsets with minutes: "UTC+5:30"); the text as it is when it is no UTC time.
std::string LocalClockText(const std::string& utc);

// The [Job] keys of unit codes, their scanners, the factory's check-in and the crew rule. The
// station file's parser hands them here.
#pragma once

#include "station/JobShiftKeys.h"
#include "station/StationFile.h"

#include <string>

// `key` as written, `lower` in lower case; relative scanner paths are taken from `folder`.
TKeyRead ReadUnitKey(const std::string& key, const std::string& lower, const std::string& value,
                     const std::string& folder, TJobEntry& job, std::string& reason);

// A scanner's path as the file gives it, relative ones taken from `folder`.
std::string ScannerPath(const std::string& folder, const std::string& value);

// True when `pattern` is a regular expression the station takes; otherwise `reason` says why not.
bool PatternTaken(const std::string& pattern, std::string& reason);

constexpr int32_t MaxUnitWaitSeconds = 3600;

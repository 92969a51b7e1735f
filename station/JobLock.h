// A locked job: the station file pins the SHA-256 of its firmware and fonts files, the same figure
// `sha256sum FILE` prints, so a file swapped or rebuilt behind the operator's back is refused before
// any board is touched.
#pragma once

#include "station/StationFile.h"
#include "util/Problem.h"

#include <string>
#include <vector>

struct TFirmware;

// The SHA-256 of the firmware's 9747 bytes as its file holds them (fixed block, then image): the
// file's for a firmware file, and for the built-in firmware that of the file the build embedded.
std::string FirmwareFileSha256(const TFirmware& firmware);

// True for 64 hexadecimal digits, either case.
bool IsSha256Text(const std::string& text);

// Empty when every pin of `job` matches the files as read (`firmwareSha`, `fontsSha`: their
// SHA-256); otherwise the first mismatch, both figures said.
TMaybeProblem CheckJobPins(const TJobEntry& job, const std::string& firmwareSha, const std::string& fontsSha);

// "закреплено" when every file of the job is pinned, "закреплена только прошивка" or "закреплены
// только шрифты" when one of the two is, empty when none is.
std::string PinnedText(const TJobEntry& job);

// The [Job] lines that pin the job as its files are now.
std::vector<std::string> PinLines(const TJobEntry& job, const std::string& firmwareSha, const std::string& fontsSha);

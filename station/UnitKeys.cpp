/*
 * Parses the unit-code, scanner and check-in keys of a [Job] section into the job's Units.
 * ReadUnitKey tries its own keys first, then hands unmatched keys to ReadCheckInKey and, failing
 * that, to ReadScannerKey, whose Unknown tells the caller that the key belongs to none of these
 * groups. Each refusal writes a Russian reason naming the key and the value and returns Refused,
 * and a refused value leaves its field as it was.
 */
#include "station/UnitKeys.h"

#include "util/TextFormat.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {
// Lets each refusal be a one-line return that also fills the caller's reason.
TKeyRead Refuse(std::string& reason, std::string text)
{
    reason = std::move(text);
    return TKeyRead::Refused;
}

// The value must be non-empty, at most `most` characters and ASCII digits only; the length cap
// keeps atoi within int range (6 digits reach at most 999999).
bool Digits(const std::string& value, size_t most)
{
    return !value.empty() && value.size() <= most &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Matches the two words without regard to case; `taken` is written only on a match, so on failure
// the caller's field keeps its value.
bool Word(const std::string& value, const char* yes, const char* no, bool& taken)
{
    std::string v = Lower(value);
    if (v == yes) taken = true;
    else if (v == no) taken = false;
    else return false;
    return true;
}

TKeyRead ReadCheckInKey(const std::string& lower, const std::string& value, TUnitEntry& units, std::string& reason)
{
    if (lower == "checkin") {
        if (value.empty()) return Refuse(reason, "CheckIn без команды");
        units.CheckIn = value;
    } else if (lower == "checkintimeout") {
        if (!ParseOnResultSeconds(value, units.CheckInSeconds))
            return Refuse(reason, "CheckInTimeout «" + value + "»: " + OnResultSecondsRule);
    } else if (lower == "checkindown") {
        bool refuse = true;
        if (!Word(value, "refuse", "allow", refuse))
            return Refuse(reason, "CheckInDown «" + value + "»: ожидается refuse или allow");
        units.CheckInDown = refuse ? TCheckInDown::Refuse : TCheckInDown::Allow;
    } else {
        return TKeyRead::Unknown;
    }
    return TKeyRead::Taken;
}

TKeyRead ReadScannerKey(const std::string& lower, const std::string& value, const std::string& folder,
                        TUnitEntry& units, std::string& reason)
{
    if (lower == "scanner") {
        if (value.empty()) return Refuse(reason, "Scanner без порта сканера");
        units.Scanner = ScannerPath(folder, value);
    } else if (lower == "scannerbaud") {
        // Requires at most six digits and at least 1200: 9600 passes, while 600 and 1000000 are
        // refused.
        if (!Digits(value, 6) || std::atoi(value.c_str()) < 1200)
            return Refuse(reason, "ScannerBaud «" + value + "»: ожидается скорость порта сканера, например 9600");
        units.ScannerBaud = std::atoi(value.c_str());
    } else if (lower == "scannerprefix" || lower == "scannersuffix") {
        (lower == "scannerprefix" ? units.ScannerPrefix : units.ScannerSuffix) = value;
    } else {
        return TKeyRead::Unknown;
    }
    return TKeyRead::Taken;
}
}   // namespace

std::string ScannerPath(const std::string& folder, const std::string& value)
{
    std::filesystem::path path(value);
    if (path.is_absolute() || folder.empty() || value.rfind("COM", 0) == 0 || value.rfind("\\\\.\\", 0) == 0)
        return value;
    return (std::filesystem::path(folder) / path).string();
}

bool PatternTaken(const std::string& pattern, std::string& reason)
{
    try {
        // Compiles with the same ECMAScript grammar that UnitPairing uses, so a pattern accepted
        // here also compiles there; the compiled object is discarded.
        std::regex compiled(pattern, std::regex::ECMAScript);
        return true;
    } catch (const std::regex_error& e) {
        reason = e.what();
        return false;
    }
}

TKeyRead ReadUnitKey(const std::string& key, const std::string& lower, const std::string& value,
                     const std::string& folder, TJobEntry& job, std::string& reason)
{
    TUnitEntry& units = job.Units;
    if (lower == "unitcode") {
        // The value is matched case-insensitively, while the refusal quotes it as written.
        std::string v = Lower(value);
        if (v == "off") units.Use = TUnitCodeUse::Off;
        else if (v == "optional") units.Use = TUnitCodeUse::Optional;
        else if (v == "required") units.Use = TUnitCodeUse::Required;
        else return Refuse(reason, "UnitCode «" + value + "»: ожидается off, optional или required");
    } else if (lower == "unitpattern" || lower == "badgepattern") {
        std::string why;
        // An empty pattern is refused here instead of meaning "no pattern".
        if (value.empty() || !PatternTaken(value, why))
            return Refuse(reason, key + " «" + value + "»: не регулярное выражение" + (why.empty() ? "" : ": " + why));
        (lower == "unitpattern" ? units.Pattern : units.BadgePattern) = value;
    } else if (lower == "unitwait") {
        // The four-digit cap bounds the text at 9999 before the 1 to MaxUnitWaitSeconds range
        // check.
        if (!Digits(value, 4) || std::atoi(value.c_str()) < 1 || std::atoi(value.c_str()) > MaxUnitWaitSeconds)
            return Refuse(reason, "UnitWait «" + value + "»: ожидается время в секундах от 1 до 3600");
        units.WaitSeconds = std::atoi(value.c_str());
    } else if (lower == "reprogram") {
        if (!Word(value, "yes", "no", units.Reprogram)) return Refuse(reason, "Reprogram «" + value + "»: ожидается yes или no");
    } else if (lower == "crew") {
        if (!Word(value, "required", "optional", units.CrewRequired))
            return Refuse(reason, "Crew «" + value + "»: ожидается required или optional");
    } else if (TKeyRead read = ReadCheckInKey(lower, value, units, reason); read != TKeyRead::Unknown) {
        return read;
    } else {
        return ReadScannerKey(lower, value, folder, units, reason);
    }
    return TKeyRead::Taken;
}

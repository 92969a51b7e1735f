/*
 * Checks and stores the values of the shift's [Job] keys. It answers Unknown for any other key, so
 * the caller can try it elsewhere. It answers Refused, with the message in reason, when a value
 * fails its check, and Taken once the value is in the job.
 */
#include "station/JobShiftKeys.h"

#include "station/JobLock.h"
#include "station/SlotTally.h"
#include "util/TextFormat.h"

#include <algorithm>

namespace {
TKeyRead Refuse(std::string& reason, std::string text)
{
    reason = std::move(text);
    return TKeyRead::Refused;
}

bool HasControl(const std::string& text)
{
    // Any byte below 0x20 counts, tab included; the bytes of multibyte UTF-8 characters are 0x80
    // or above and pass.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}
}   // namespace

TKeyRead ReadJobShiftKey(const std::string& key, const std::string& lower, const std::string& value, TJobEntry& job,
                         std::string& reason)
{
    if (lower == "firmwaresha256" || lower == "fontssha256") {
        if (!IsSha256Text(value))
            return Refuse(reason, key + " «" + value +
                                      "»: ожидается SHA-256 файла, 64 шестнадцатеричные цифры, "
                                      "как их печатает sha256sum");
        (lower == "fontssha256" ? job.FontsSha256 : job.FirmwareSha256) = Lower(value);
        return TKeyRead::Taken;
    }
    if (lower == "operator" || lower == "batch" || lower == "station") {
        if (CharacterCount(value) > MaxCrewText)
            return Refuse(reason, key + " длиннее " + std::to_string(MaxCrewText) + " символов");
        if (HasControl(value)) return Refuse(reason, key + " с управляющими символами");
        (lower == "operator" ? job.Operator : lower == "batch" ? job.Batch : job.Station) = value;
        return TKeyRead::Taken;
    }
    if (lower == "flagafter") {
        // At most four digits keeps stoi in range before the MaxFlagAfter test; "0" is taken, an
        // empty value is not.
        bool digits = !value.empty() && value.size() <= 4 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(value) > MaxFlagAfter)
            return Refuse(reason, "FlagAfter «" + value + "»: ожидается число плат с браком подряд от 0 до " +
                                      std::to_string(MaxFlagAfter) + " (0: не отмечать гнёзда)");
        job.FlagAfter = std::stoi(value);
        return TKeyRead::Taken;
    }
    return TKeyRead::Unknown;
}

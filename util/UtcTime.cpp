/*
 * Formats the current time as a UTC text ending in "Z", parses such a text back to seconds since
 * 1970, and shows it as local clock time with its offset. UtcSeconds converts the date through
 * DaysFromCivil. LocalClockText passes those seconds to LocalTimeAt and returns its input
 * unchanged when it does not parse.
 */
#include "util/UtcTime.h"

#include "util/LocalTime.h"

#include <cstdio>
#include <ctime>

std::string UtcNow()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

namespace {
// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Years are counted from March so that a leap day ends the year. For 1970-01-01 this gives era
    // 4, yoe 369, doy 306 and doe 135080, and 584388+135080-719468 = 0.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
}   // namespace

bool UtcSeconds(const std::string& utc, int64_t& seconds)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    // Only the exact 20-character form passes, and a second of 60 is let through.
    if (utc.size() != 20 || std::sscanf(utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
        z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return false;
    seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

std::string LocalClockText(const std::string& utc)
{
    int64_t seconds = 0;
    if (!UtcSeconds(utc, seconds)) return utc;
    int32_t offset = 0;
    TSystemTime local = LocalTimeAt(seconds, offset);
    char sign = offset < 0 ? '-' : '+';
    // The offset is in seconds: 19800 gives 330 minutes and "UTC+5:30".
    int32_t minutes = (offset < 0 ? -offset : offset) / 60;
    char text[48];
    if (minutes % 60 == 0)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d UTC%c%d", local.Hour, local.Minute, local.Second, sign,
                      minutes / 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d UTC%c%d:%02d", local.Hour, local.Minute, local.Second, sign,
                      minutes / 60, minutes % 60);
    return text;
}

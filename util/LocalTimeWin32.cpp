#include "util/LocalTime.h"

#include <windows.h>

#include <ctime>

TSystemTime SystemLocalTime()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    TSystemTime t;
    t.Year = local.wYear;
    t.Month = local.wMonth;
    t.DayOfWeek = local.wDayOfWeek;
    t.Day = local.wDay;
    t.Hour = local.wHour;
    t.Minute = local.wMinute;
    t.Second = local.wSecond;
    t.Milliseconds = local.wMilliseconds;
    return t;
}

TSystemTime LocalTimeAt(int64_t utcSeconds, int32_t& offsetSeconds)
{
    std::time_t seconds = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    localtime_s(&local, &seconds);
    // The local fields read as if they were UTC, less the instant itself: the offset then.
    std::tm asUtc = local;
    offsetSeconds = static_cast<int32_t>(_mkgmtime(&asUtc) - seconds);
    TSystemTime t;
    t.Year = static_cast<uint16_t>(local.tm_year + 1900);
    t.Month = static_cast<uint16_t>(local.tm_mon + 1);
    t.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.Day = static_cast<uint16_t>(local.tm_mday);
    t.Hour = static_cast<uint16_t>(local.tm_hour);
    t.Minute = static_cast<uint16_t>(local.tm_min);
    t.Second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return t;
}

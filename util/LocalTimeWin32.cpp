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
    return SystemTimeOf(local);
}

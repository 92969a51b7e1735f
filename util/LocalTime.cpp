/*
 * Copies a broken-down std::tm into TSystemTime: tm_year counts from 1900 and tm_mon from zero.
 * Milliseconds stays 0, since std::tm has none.
 */
#include "util/LocalTime.h"

#include <algorithm>

TSystemTime SystemTimeOf(const std::tm& local)
{
    TSystemTime t;
    t.Year = static_cast<uint16_t>(local.tm_year + 1900);
    t.Month = static_cast<uint16_t>(local.tm_mon + 1);
    t.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.Day = static_cast<uint16_t>(local.tm_mday);
    t.Hour = static_cast<uint16_t>(local.tm_hour);
    t.Minute = static_cast<uint16_t>(local.tm_min);
    t.Second = static_cast<uint16_t>(std::min(local.tm_sec, 59));
    return t;
}

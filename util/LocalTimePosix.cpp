/*
 * Both functions read local time through localtime_r, from the system clock now or from a given
 * UTC instant, and fill the fields through SystemTimeOf.
 */
#include "util/LocalTime.h"

#include <chrono>
#include <ctime>

TSystemTime SystemLocalTime()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The remainder of the milliseconds since the epoch, so a count ending in 123 gives 123.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    TSystemTime t = SystemTimeOf(local);
    t.Milliseconds = static_cast<uint16_t>(ms);
    return t;
}

TSystemTime LocalTimeAt(int64_t utcSeconds, int32_t& offsetSeconds)
{
    std::time_t seconds = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff is in seconds east of UTC: 10800 at UTC+3.
    offsetSeconds = static_cast<int32_t>(local.tm_gmtoff);
    return SystemTimeOf(local);
}

// Calibrated microsecond busy-wait, measured once at start-up; only the two-wire bus uses it.
#pragma once

#include <cstdint>

extern int64_t LoopsPerMicrosecond;   // 1 until CalibrateDelay, 0 when the calibration failed

void Delay(int32_t microseconds);
// Where the delay's pass counter stops for `microseconds` as calibrated: 0 when there is nothing
// to wait (no time asked, or no calibration), the counter's limit where the product overflows.
int64_t DelayBound(int32_t microseconds);
// About one second at the highest priority the process may get, then normal priority again.
// Failures of the priority calls are ignored.
void CalibrateDelay();
void RaisePriority();
void RestorePriority();

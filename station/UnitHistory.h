// The units' attempts before this shift, from the station's run log: every board line of a unit
// (passed or failed) counts, in its batch.
#pragma once

#include "station/UnitPairing.h"

#include <string>

// Counts the board lines of `logPath` into `pairing`; a missing log counts nothing.
void CountUnitHistory(const std::string& logPath, TUnitPairing& pairing);

// Windows: no ModemManager or brltty, and the system says no port's holder to a program.
#include "station/ProcessLook.h"

std::vector<std::string> RunningPrograms(const std::string&) { return {}; }

std::vector<std::string> PortHolders(const std::string&, const std::string&) { return {}; }

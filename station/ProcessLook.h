// Other programs of this machine that get in a station's way: services that take USB-serial ports
// as they appear (ModemManager probes each new one for some seconds, brltty takes some adapters
// for braille displays and the port vanishes), and whatever holds a slot's port open. Linux reads
// the processes' folder; Windows has neither service, and says nothing.
#pragma once

#include <string>
#include <vector>

// What the station says once at its start when such a service runs (one line each, what it does
// and what to do); empty when none does. `proc`: the processes' folder (/proc; a test's own).
std::vector<std::string> PortGrabberNotes(const std::string& proc = "/proc");

// The names of the programs running now (ModemManager, brltty, ...), as far as can be seen.
std::vector<std::string> RunningPrograms(const std::string& proc = "/proc");

// The programs holding `device` open ("minicom, процесс 4242"), as far as this process may look;
// empty when none is seen.
std::vector<std::string> PortHolders(const std::string& device, const std::string& proc = "/proc");

// This machine's name, as every record line carries it ("host").
#pragma once

#include <string>

// Empty when the system does not say it.
std::string HostName();

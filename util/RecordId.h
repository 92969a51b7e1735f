// A record's id: unique across stations and shifts, so that whoever receives the records (a broker,
// a database) ignores one delivered twice. A random version-4 UUID, 122 bits from the system's
// source of randomness (getrandom on Linux, rand_s on Windows), written as 36 lowercase
// characters, 8-4-4-4-12 hexadecimal digits: a database's uuid type takes it as it stands.
#pragma once

#include <string>

std::string NewRecordId();

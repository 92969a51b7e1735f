/*
 * Makes a libpq connection string for a service, backslash-escaping quotes and backslashes, with a
 * 10 s timeout.
 */
#include "delivery/PostgresReceiver.h"

std::string PostgresConnInfo(const std::string& service)
{
    std::string quoted;
    for (char c : service) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "service='" + quoted + "' connect_timeout=10";
}

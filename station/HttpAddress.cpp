/*
 * Splits a status-page address at its last colon into host and port; "8080" and ":8080" leave the
 * host empty, which becomes the loopback address.
 */
#include "station/HttpAddress.h"

#include <cctype>

namespace {
bool AllDigits(const std::string& text)
{
    // At most five digits keeps stoi from overflowing before the 65535 check.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}
}   // namespace

bool ParseHttpAddress(const std::string& text, THttpAddress& address, std::string& reason)
{
    size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    // A bracketed IPv6 host loses its brackets, so "[::1]:8080" gives host "::1" and port 8080.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    bool wellFormed = AllDigits(port) && std::stoi(port) <= 65535;
    for (char c : host)
        wellFormed = wellFormed && !std::isspace(static_cast<unsigned char>(c)) && c != '/' && c != '[' && c != ']';
    if (!wellFormed) {
        reason = "«" + text + "»: ожидается АДРЕС:ПОРТ или ПОРТ, например 127.0.0.1:8080";
        return false;
    }
    address.Host = host.empty() ? "127.0.0.1" : host;
    address.Port = std::stoi(port);
    return true;
}

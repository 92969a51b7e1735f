// Where the status page listens: "ADDRESS:PORT", or ":PORT" and "PORT" for the loopback address
// alone, so a station is seen off its computer only when its file or command line names an address.
#pragma once

#include <cstdint>
#include <string>

struct THttpAddress {
    std::string Host = "127.0.0.1";
    int32_t Port = 0;   // 0: any free port (the tests')
};

// False, with why in `reason` ("ожидается АДРЕС:ПОРТ, например 127.0.0.1:8080"), for anything else.
bool ParseHttpAddress(const std::string& text, THttpAddress& address, std::string& reason);

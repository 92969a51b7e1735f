#include "util/RecordId.h"

#include <array>
#include <cstdint>
#include <random>

std::string NewRecordId()
{
    // Not seeded per call from the clock: two stations started in the same tick must not share ids.
    static thread_local std::random_device source;
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = source();
        for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);   // version 4: random
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);   // the RFC 4122 variant
    static constexpr char Digits[] = "0123456789abcdef";
    std::string id;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += Digits[bytes[i] >> 4];
        id += Digits[bytes[i] & 0x0f];
    }
    return id;
}

// Natural order of names, the same on every system: runs of digits compare as numbers, so ttyS2
// comes before ttyS10, COM2 before COM10 and slot A2 before A10.
#pragma once

#include <string>

bool NaturalLess(const std::string& a, const std::string& b);

// For ordered containers.
struct TNaturalOrder {
    bool operator()(const std::string& a, const std::string& b) const { return NaturalLess(a, b); }
};

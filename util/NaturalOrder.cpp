/*
 * Walks both names character by character; when both sides reach a digit, the two whole digit runs
 * compare as numbers, and the walk goes on after them.
 */
#include "util/NaturalOrder.h"

#include <cctype>

namespace {
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Compares two runs of digits as numbers of any length.
int CompareNumbers(const std::string& a, size_t& i, const std::string& b, size_t& j)
{
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1])) ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1])) ++j;
    size_t startA = i, startB = j;
    while (i < a.size() && IsDigit(a[i])) ++i;
    while (j < b.size() && IsDigit(b[j])) ++j;
    // A longer run is the larger number, so 10 beats 9 by length alone; runs of equal length
    // compare by text, so 12 is less than 19.
    if (i - startA != j - startB) return i - startA < j - startB ? -1 : 1;
    return a.compare(startA, i - startA, b, startB, j - startB);
}
}   // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            int order = CompareNumbers(a, i, b, j);
            if (order != 0) return order < 0;
        } else {
            // Compared as unsigned bytes, so UTF-8 bytes (0x80 and up) sort after ASCII on every
            // platform.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // One name ran out first, and the shorter one is less: "ttyS" comes before "ttyS1".
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;   // equal as numbers ("x01" and "x1"): keep the order strict
}

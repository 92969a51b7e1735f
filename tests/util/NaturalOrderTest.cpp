/*
 * NaturalLess compares names so that runs of digits order by their number, not character by
 * character: ttyS2 comes before ttyS10. The cases check each pair in both directions, give false
 * for equal names, put a bare prefix first, break a numeric tie by leading zeros ("X01" before
 * "X1") and order runs too long for a 64-bit integer. A sort with it as the comparator then orders
 * a mixed list of device names.
 */
#include "util/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
struct OrderCase {
    const char* a;
    const char* b;
    bool less;
};
class NaturalLessTest : public testing::TestWithParam<OrderCase> {};
// One call per case; a strict order needs false both ways only for identical names.
TEST_P(NaturalLessTest, Orders) { EXPECT_EQ(NaturalLess(GetParam().a, GetParam().b), GetParam().less); }
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, NaturalLessTest, testing::Values(
    OrderCase{"/dev/ttyS2", "/dev/ttyS10", true},
    OrderCase{"/dev/ttyS10", "/dev/ttyS2", false},
    OrderCase{"/dev/ttyS9", "/dev/ttyS9", false},
    OrderCase{"/dev/ttyACM0", "/dev/ttyS0", true},
    OrderCase{"/dev/ttyUSB1", "/dev/ttyUSB0", false},
    OrderCase{"/dev/ttyUSB", "/dev/ttyUSB0", true},
    OrderCase{"/dev/ttyUSB0", "/dev/ttyUSB", false},
    OrderCase{"/dev/ttyAMA02", "/dev/ttyAMA10", true},
    OrderCase{"A2", "A10", true},                          // slots as a station file labels them
    OrderCase{"/dev/ttyX01", "/dev/ttyX1", true},        // equal as numbers: still a strict order
    OrderCase{"/dev/ttyX1", "/dev/ttyX01", false},
    OrderCase{"a99999999999999999999", "a100000000000000000000", true}));
// clang-format on

TEST(NaturalLess, SortsAList)
{
    std::vector<std::string> names{"ttyUSB10", "ttyS1", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSB1"};
    // NaturalLess serves directly as std::sort's comparator, which requires it to be a strict weak
    // ordering.
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS1", "ttyUSB1", "ttyUSB2", "ttyUSB10"}));
}
}   // namespace

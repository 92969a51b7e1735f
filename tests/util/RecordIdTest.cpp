/*
 * Calls NewRecordId 2000 times; each result must be a lowercase version-4 UUID (version digit 4,
 * variant 8, 9, a or b) unseen before.
 */
#include "util/RecordId.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(RecordIdTest, IsAVersion4UuidAndNeverRepeats)
{
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string id = NewRecordId();
        ASSERT_TRUE(std::regex_match(id, uuid)) << id;
        ASSERT_TRUE(seen.insert(id).second) << "repeated: " << id;
    }
}

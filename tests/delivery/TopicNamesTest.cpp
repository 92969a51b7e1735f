// A record's topic is made of safe levels whatever its station and slot hold.
#include "delivery/TopicNames.h"

#include <gtest/gtest.h>

#include <vector>

// Each case pairs a log record's JSON with the topic RecordTopic builds under "flasher". Every
// '/', '+', '#', quote, backslash or NUL in a name becomes '_', while Cyrillic, spaces, '№' and
// '@' pass unchanged.
TEST(TopicNames, EveryNameBecomesOneSafeLevel)
{
    struct TCase {
        const char* Record;
        const char* Topic;
    };
    // When station is absent or empty, host supplies the level. An empty or missing slot or
    // station gives "unknown", and so does text that is not JSON.
    const TCase cases[] = {
        {R"({"station":"bench-2","slot":"A1"})", "flasher/bench-2/A1"},
        {R"({"station":"a/b+c#d","slot":"A1"})", "flasher/a_b_c_d/A1"},
        {R"({"station":"bench","slot":"A\"1"})", "flasher/bench/A_1"},
        {R"({"station":"bench","slot":"A\\1"})", "flasher/bench/A_1"},
        {R"({"station":"bench","slot":"A\u00001"})", "flasher/bench/A_1"},
        {R"({"station":"Стенд №3@пк-7","slot":"Гнездо 1"})", "flasher/Стенд №3@пк-7/Гнездо 1"},
        {R"({"host":"pc-7","slot":"B1"})", "flasher/pc-7/B1"},   // a record of a version before Station=
        {R"({"station":"","host":"pc-7","slot":""})", "flasher/pc-7/unknown"},
        {R"({"id":"1"})", "flasher/unknown/unknown"},
        {"not json", "flasher/unknown/unknown"},
    };
    // The record is streamed after a failing expectation so the report names the case.
    for (const TCase& c : cases) EXPECT_EQ(RecordTopic("flasher", c.Record), c.Topic) << c.Record;
    // StatusTopic keeps the prefix's own '/' levels but flattens the '/' inside the station name
    // to '_'.
    EXPECT_EQ(StatusTopic("plant/line-3", "bench/2"), "plant/line-3/bench_2/status");
}

TEST(TopicNames, APrefixThatWouldNotStartATopicIsRefused)
{
    // An empty string means the prefix is accepted; any other text is the reason it is refused.
    EXPECT_EQ(TopicPrefixProblem("plant/line-3"), "");
    // The last prefix is built with an explicit length of 3, so its NUL stays inside the string
    // instead of ending the literal.
    const std::vector<std::string> bad = {"", "plant/+", "#", "/plant", "plant/", std::string("a\0b", 3)};
    for (const std::string& prefix : bad) EXPECT_NE(TopicPrefixProblem(prefix), "") << prefix;
}

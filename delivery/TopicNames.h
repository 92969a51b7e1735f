// The MQTT topics of a station's records: PREFIX/STATION/SLOT, and PREFIX/STATION/status for its
// presence. A name becomes one topic level: '/', '+', '#' would split it or make it a wildcard and
// NUL ends it, and '"', '\' are changed too, as the ready hook (dist/hooks/flasher-mqtt) changes
// them (it sees them escaped, so each makes two '_' there); the record keeps the name as it is.
#pragma once

#include <string>

constexpr const char* DefaultTopicPrefix = "flasher";

// `name` as one level: each of / + # " \ NUL made '_'; empty: "unknown".
std::string TopicLevel(const std::string& name);
// PREFIX/STATION/SLOT of a record's line (its "station", else its "host"; its "slot").
std::string RecordTopic(const std::string& prefix, const std::string& line);
// PREFIX/STATION/status
std::string StatusTopic(const std::string& prefix, const std::string& station);
// Why `prefix` cannot start a topic (empty when it can): no + # NUL, not empty, no '/' at its ends.
std::string TopicPrefixProblem(const std::string& prefix);

/*
 * Turns station and slot names into single MQTT topic levels, builds record and status topics from
 * them, and checks a topic prefix.
 */
#include "delivery/TopicNames.h"

#include <nlohmann/json.hpp>

std::string TopicLevel(const std::string& name)
{
    if (name.empty()) return "unknown";
    std::string level = name;
    for (char& c : level)
        if (c == '/' || c == '+' || c == '#' || c == '"' || c == '\\' || c == '\0') c = '_';
    return level;
}

std::string RecordTopic(const std::string& prefix, const std::string& line)
{
    // Parsed without exceptions: a line that is not JSON becomes a discarded value, which is no
    // object, so both levels become "unknown".
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    auto field = [&](const char* key) {
        return record.is_object() && record.contains(key) && record[key].is_string() ? record[key].get<std::string>()
                                                                                     : std::string();
    };
    std::string station = field("station");
    if (station.empty()) station = field("host");
    // Example: prefix p with {"host":"a/b","slot":"3"} gives p/a_b/3.
    return prefix + "/" + TopicLevel(station) + "/" + TopicLevel(field("slot"));
}

std::string StatusTopic(const std::string& prefix, const std::string& station)
{
    return prefix + "/" + TopicLevel(station) + "/status";
}

std::string TopicPrefixProblem(const std::string& prefix)
{
    if (prefix.empty()) return "пустое начало темы";
    // Length 3 makes the NUL part of the searched set; a bare literal would end at it.
    if (prefix.find_first_of(std::string("+#\0", 3)) != std::string::npos)
        return "в начале темы не может быть + # и нулевого символа";
    if (prefix.front() == '/' || prefix.back() == '/') return "начало темы не может начинаться или кончаться на /";
    return {};
}

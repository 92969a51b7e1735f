/*
 * Keeps the shift's record lines, each with its JSON "id", in a mutex-guarded deque, so Since can
 * page through them after a given id from any thread.
 */
#include "status/ShiftRecords.h"

#include <nlohmann/json.hpp>

#include <algorithm>

void TShiftRecords::Add(const std::string& line)
{
    // Parsing never throws here: bad JSON, or a missing or non-string id, gives an empty id, and
    // the line is still kept.
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    std::string id = record.is_object() && record.value("id", nlohmann::json()).is_string()
                         ? record["id"].get<std::string>()
                         : std::string();
    std::string kept = line;
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    std::lock_guard guard(lock_);
    records_.emplace_back(std::move(id), std::move(kept));
    // Past limit_ the oldest record goes, and from then on Since with its id returns nullopt.
    if (records_.size() > limit_) records_.pop_front();
}

std::optional<std::vector<std::string>> TShiftRecords::Since(const std::string& id, size_t most) const
{
    std::lock_guard guard(lock_);
    auto from = records_.begin();
    if (!id.empty()) {
        from = std::find_if(records_.begin(), records_.end(), [&](const auto& record) { return record.first == id; });
        if (from == records_.end()) return std::nullopt;
        ++from;
    }
    std::vector<std::string> lines;
    for (auto it = from; it != records_.end() && lines.size() < most; ++it) lines.push_back(it->second);
    return lines;
}

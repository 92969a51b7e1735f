// This shift's board records as the run log has them, for GET /api/records: kept as the recorder
// makes them (TRecordSettings::Tap) and read from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TShiftRecords {
public:
    // A shift of a few thousand boards fits whole; past the bound the oldest go (the run log has them).
    static constexpr size_t DefaultLimit = 100000;
    explicit TShiftRecords(size_t limit = DefaultLimit) : limit_(limit) {}

    // A record line as the recorder made it (its "id" read from it).
    void Add(const std::string& line);
    // The records after the one with `id` (all with an empty id), at most `most` of them, each line
    // without its line end; nullopt when no kept record has that id.
    std::optional<std::vector<std::string>> Since(const std::string& id, size_t most) const;

private:
    const size_t limit_;
    mutable std::mutex lock_;
    std::deque<std::pair<std::string, std::string>> records_;   // id, line
};

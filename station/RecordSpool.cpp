#include "station/RecordSpool.h"

#include "util/AtomicFile.h"
#include "util/InputFile.h"
#include "util/RunLog.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// Far beyond a long outage's records (a record is under a kilobyte).
constexpr size_t SpoolLimit = size_t{256} << 20;
}   // namespace

TRecordSpool::TRecordSpool() = default;
TRecordSpool::~TRecordSpool() = default;

std::string SpoolPathFor(const std::string& logPath) { return logPath + ".spool"; }

TMaybeProblem TRecordSpool::Open(const std::string& path)
{
    std::lock_guard guard(lock_);
    path_ = path;
    lines_.clear();
    file_.reset();
    if (path_.empty()) return std::nullopt;
    std::vector<uint8_t> bytes;
    TMaybeProblem failed = ReadInputFile(path_, SpoolLimit, bytes);
    if (failed && failed->Kind() == TProblemKind::Missing) return std::nullopt;
    if (failed) return TProblem(failed->Kind(), path_ + ": " + failed->Reason());
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) lines_.push_back({text.substr(start, end + 1 - start)});
    // What follows the last line end is a line cut short: the record it began is in the run log.
    if (start < text.size()) return Rewrite();
    return std::nullopt;
}

TMaybeProblem TRecordSpool::Add(const std::string& line, bool handed)
{
    std::lock_guard guard(lock_);
    lines_.push_back({line, handed});
    if (path_.empty()) return std::nullopt;
    if (!file_) {
        file_ = std::make_unique<TRunLog>();
        if (TMaybeProblem failed = file_->Open(path_)) {
            file_.reset();
            return TProblem(failed->Kind(), path_ + ": " + failed->Reason());
        }
    }
    TLogAppend appended = file_->Append(line);
    if (!appended.Written) return TProblem(TProblemKind::Unwritable, path_ + ": " + appended.Reason);
    return std::nullopt;
}

std::optional<std::string> TRecordSpool::Take()
{
    std::lock_guard guard(lock_);
    for (TEntry& entry : lines_) {
        if (entry.Handed) continue;
        entry.Handed = true;
        return entry.Line;
    }
    return std::nullopt;
}

TMaybeProblem TRecordSpool::Settle(const std::string& line, bool took)
{
    std::lock_guard guard(lock_);
    auto entry = std::find_if(lines_.begin(), lines_.end(),
                              [&](const TEntry& e) { return e.Handed && e.Line == line; });
    if (entry == lines_.end()) return std::nullopt;
    if (!took) {
        entry->Handed = false;
        return std::nullopt;
    }
    lines_.erase(entry);
    if (path_.empty()) return std::nullopt;
    return Rewrite();
}

size_t TRecordSpool::Waiting() const
{
    std::lock_guard guard(lock_);
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [](const TEntry& e) { return !e.Handed; }));
}

size_t TRecordSpool::Kept() const
{
    std::lock_guard guard(lock_);
    return lines_.size();
}

bool TRecordSpool::Holds(const std::string& line) const
{
    std::lock_guard guard(lock_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const TEntry& e) { return e.Line == line; });
}

TMaybeProblem TRecordSpool::Rewrite()
{
    // Closed first: Windows renames nothing over a file held open for appending.
    file_.reset();
    std::string text;
    for (const TEntry& entry : lines_) text += entry.Line;
    return ReplaceFile(path_, text);
}

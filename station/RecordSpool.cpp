#include "station/RecordSpool.h"

#include "util/AtomicFile.h"
#include "util/InputFile.h"
#include "util/RunLog.h"

#include <string_view>
#include <utility>

namespace {
// Far beyond a long outage's records (a record is under a kilobyte).
constexpr size_t SpoolLimit = size_t{256} << 20;
// Settled records a journal may hold before it is compacted, while others still wait: a handful
// of records going out one by one costs an append each, not a rewrite each.
constexpr size_t CompactAtLeast = 64;

constexpr std::string_view SettledHead = "{\"settled\":\"";
constexpr std::string_view SettledTail = "\"}\n";
constexpr size_t DigestDigits = 16;

// FNV-1a: the same digest for the same line on every system and in every version, as the journal
// outlives the program that wrote it.
uint64_t DigestOf(std::string_view line)
{
    uint64_t digest = 14695981039346656037ull;
    for (unsigned char c : line) digest = (digest ^ c) * 1099511628211ull;
    return digest;
}

std::string SettledLine(uint64_t digest)
{
    std::string hex(DigestDigits, '0');
    for (size_t i = DigestDigits; i-- > 0; digest >>= 4) hex[i] = "0123456789abcdef"[digest & 0xf];
    return std::string(SettledHead) + hex + std::string(SettledTail);
}

// The digest a settlement names, or none when `line` is not a settlement.
std::optional<uint64_t> SettledDigest(std::string_view line)
{
    if (line.size() != SettledHead.size() + DigestDigits + SettledTail.size() || !line.starts_with(SettledHead) ||
        !line.ends_with(SettledTail))
        return std::nullopt;
    uint64_t digest = 0;
    for (char c : line.substr(SettledHead.size(), DigestDigits)) {
        int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0) return std::nullopt;
        digest = digest << 4 | static_cast<uint64_t>(value);
    }
    return digest;
}

// A whole record: what is left of a line torn earlier (its cut-back failed) is not one, and would
// only be refused by every receiver, holding up the records behind it.
bool IsRecord(std::string_view line)
{
    line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);   // a spool saved by a Windows editor
    return line.size() >= 2 && line.front() == '{' && line.back() == '}';
}
}   // namespace

TRecordSpool::TRecordSpool() = default;
TRecordSpool::~TRecordSpool() = default;

std::string SpoolPathFor(const std::string& logPath) { return logPath + ".spool"; }

TMaybeProblem TRecordSpool::Open(const std::string& path)
{
    std::lock_guard guard(lock_);
    path_ = path;
    entries_.clear();
    byDigest_.clear();
    unwritten_ = entries_.end();
    handed_ = unwrittenCount_ = settledInFile_ = compactAt_ = journalLines_ = 0;
    writtenLater_.clear();
    file_.reset();
    if (path_.empty()) return std::nullopt;
    std::vector<uint8_t> bytes;
    TMaybeProblem failed = ReadInputFile(path_, SpoolLimit, bytes);
    if (failed && failed->Kind() == TProblemKind::Missing) return std::nullopt;
    if (failed) return TProblem(failed->Kind(), path_ + ": " + failed->Reason());
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string_view line = text.substr(start, end + 1 - start);
        ++journalLines_;
        if (std::optional<uint64_t> digest = SettledDigest(line)) {
            // The oldest record with that digest leaves: copies of one record are alike.
            auto settled = byDigest_.find(*digest);
            if (settled == byDigest_.end()) continue;
            Erase(settled->second);
            ++settledInFile_;
        } else if (IsRecord(line)) {
            Push(std::string(line), true);
        }
    }
    // What follows the last line end is a line cut short: the record it began is in the run log. A
    // settlement cut short leaves its record waiting.
    if (start < text.size()) return Compact();
    CompactWhenWorth();
    return std::nullopt;
}

TMaybeProblem TRecordSpool::Add(const std::string& line, bool handed)
{
    std::lock_guard guard(lock_);
    TEntries::iterator entry = Push(line, path_.empty());
    if (handed) {
        entry->Handed = true;
        ++handed_;
    }
    if (path_.empty()) return std::nullopt;
    if (unwritten_ == entries_.end()) unwritten_ = entry;
    ++unwrittenCount_;
    TMaybeProblem failed = WriteUnwritten();
    // Said once, by this answer: only the older ones go in the list of those written later.
    if (!writtenLater_.empty() && entry->InFile && writtenLater_.back() == line) writtenLater_.pop_back();
    return failed;
}

TMaybeProblem TRecordSpool::WriteInMemory()
{
    std::lock_guard guard(lock_);
    return WriteUnwritten();
}

std::vector<std::string> TRecordSpool::TakeWrittenLater()
{
    std::lock_guard guard(lock_);
    return std::exchange(writtenLater_, {});
}

std::optional<std::string> TRecordSpool::Take()
{
    std::lock_guard guard(lock_);
    // Records are handed one at a time per slot and by the delivery: few are handed at once.
    for (TEntry& entry : entries_) {
        if (entry.Handed) continue;
        entry.Handed = true;
        ++handed_;
        return entry.Line;
    }
    return std::nullopt;
}

TMaybeProblem TRecordSpool::Settle(const std::string& line, bool took)
{
    std::lock_guard guard(lock_);
    TEntries::iterator entry = Find(DigestOf(line), line, true);
    if (entry == entries_.end()) return std::nullopt;
    if (!took) {
        entry->Handed = false;
        --handed_;
        return std::nullopt;
    }
    bool inFile = entry->InFile;
    uint64_t digest = entry->Digest;
    Erase(entry);
    if (!inFile) return std::nullopt;
    if (TMaybeProblem failed = Append(SettledLine(digest))) return failed;
    ++settledInFile_;
    CompactWhenWorth();
    return std::nullopt;
}

size_t TRecordSpool::Waiting() const
{
    std::lock_guard guard(lock_);
    return entries_.size() - handed_;
}

size_t TRecordSpool::Kept() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::vector<std::string> TRecordSpool::InMemory() const
{
    std::lock_guard guard(lock_);
    std::vector<std::string> lines;
    for (auto entry = unwritten_; entry != entries_.end(); ++entry) lines.push_back(entry->Line);
    return lines;
}

size_t TRecordSpool::InMemoryCount() const
{
    std::lock_guard guard(lock_);
    return unwrittenCount_;
}

bool TRecordSpool::Holds(const std::string& line) const
{
    std::lock_guard guard(lock_);
    auto [first, last] = byDigest_.equal_range(DigestOf(line));
    for (auto at = first; at != last; ++at)
        if (at->second->Line == line) return true;
    return false;
}

bool TRecordSpool::InFile(const std::string& line) const
{
    std::lock_guard guard(lock_);
    auto [first, last] = byDigest_.equal_range(DigestOf(line));
    for (auto at = first; at != last; ++at)
        if (at->second->Line == line && at->second->InFile) return true;
    return false;
}

size_t TRecordSpool::JournalLines() const
{
    std::lock_guard guard(lock_);
    return journalLines_;
}

TRecordSpool::TEntries::iterator TRecordSpool::Push(std::string line, bool inFile)
{
    uint64_t digest = DigestOf(line);
    auto entry = entries_.insert(entries_.end(), TEntry{std::move(line), digest, false, inFile});
    byDigest_.emplace(digest, entry);
    return entry;
}

void TRecordSpool::Erase(TEntries::iterator entry)
{
    auto [first, last] = byDigest_.equal_range(entry->Digest);
    for (auto at = first; at != last; ++at)
        if (at->second == entry) {
            byDigest_.erase(at);
            break;
        }
    if (entry == unwritten_) ++unwritten_;
    if (!entry->InFile && !path_.empty()) --unwrittenCount_;
    if (entry->Handed) --handed_;
    entries_.erase(entry);
}

TRecordSpool::TEntries::iterator TRecordSpool::Find(uint64_t digest, const std::string& line, bool handed)
{
    auto [first, last] = byDigest_.equal_range(digest);
    for (auto at = first; at != last; ++at)
        if (at->second->Handed == handed && at->second->Line == line) return at->second;
    return entries_.end();
}

TMaybeProblem TRecordSpool::Append(const std::string& line)
{
    if (!file_) {
        file_ = std::make_unique<TRunLog>();
        if (TMaybeProblem failed = file_->Open(path_)) {
            file_.reset();
            return TProblem(failed->Kind(), path_ + ": " + failed->Reason());
        }
    }
    TLogAppend appended = file_->Append(line);
    if (!appended.Written) return TProblem(TProblemKind::Unwritable, path_ + ": " + appended.Reason);
    ++journalLines_;
    // Removed or replaced behind our back: the new file holds only this line.
    if (appended.Reopened) return RewriteWhole();
    return std::nullopt;
}

TMaybeProblem TRecordSpool::WriteUnwritten()
{
    while (unwritten_ != entries_.end()) {
        TEntries::iterator entry = unwritten_;
        if (TMaybeProblem failed = Append(entry->Line)) return failed;
        if (entry->InFile) continue;   // the whole spool was written anew
        entry->InFile = true;
        ++unwritten_;
        --unwrittenCount_;
        writtenLater_.push_back(entry->Line);
    }
    return std::nullopt;
}

void TRecordSpool::CompactWhenWorth()
{
    size_t keptInFile = entries_.size() - unwrittenCount_;
    bool worth = settledInFile_ >= keptInFile && (keptInFile == 0 || settledInFile_ >= CompactAtLeast);
    // A compaction that failed is tried again once as many more are settled: never one per record.
    if (settledInFile_ > 0 && worth && settledInFile_ >= compactAt_) Compact();
}

TMaybeProblem TRecordSpool::Compact()
{
    // Closed first: Windows renames nothing over a file held open for appending.
    file_.reset();
    std::string text;
    size_t lines = 0;
    for (auto entry = entries_.begin(); entry != unwritten_; ++entry, ++lines) text += entry->Line;
    if (TMaybeProblem failed = ReplaceFile(path_, text)) {
        compactAt_ = settledInFile_ * 2;
        return failed;
    }
    journalLines_ = lines;
    settledInFile_ = 0;
    compactAt_ = 0;
    return std::nullopt;
}

TMaybeProblem TRecordSpool::RewriteWhole()
{
    file_.reset();
    std::string text;
    for (const TEntry& entry : entries_) text += entry.Line;
    settledInFile_ = 0;
    if (TMaybeProblem failed = ReplaceFile(path_, text)) {
        // The file at the path holds none of them now.
        for (TEntry& entry : entries_) entry.InFile = false;
        unwritten_ = entries_.begin();
        unwrittenCount_ = entries_.size();
        journalLines_ = 0;
        return failed;
    }
    for (auto entry = unwritten_; entry != entries_.end(); ++entry) writtenLater_.push_back(entry->Line);
    for (TEntry& entry : entries_) entry.InFile = true;
    unwritten_ = entries_.end();
    unwrittenCount_ = 0;
    journalLines_ = entries_.size();
    return std::nullopt;
}

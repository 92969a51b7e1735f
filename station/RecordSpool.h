// The records a hook has not taken yet, oldest first, kept in a journal beside the run log
// (LOG.spool), so that none is lost to a hook that fails or overruns, a broker or database that is
// down, or a station killed at any moment.
//
// The journal only grows between compactions, so adding a record and settling one each cost one
// short append, whatever the number waiting:
//   - a record comes in as one whole line, the record itself (util/RunLog: whole or absent);
//   - a record the hook took is settled by a line of its own, {"settled":"DIGEST"}, naming it by a
//     digest of its line (the first record before it with that digest leaves);
//   - once as many records are settled as still wait, the journal is compacted: rewritten with the
//     waiting ones only (util/AtomicFile: the old journal or the new one, never a mix), so a
//     compaction's cost is paid by the settlements before it.
// A kill before a settlement's line leaves the record in, so it is handed again: records are
// delivered at least once, and the receiver ignores a repeat by the record's id. A torn last line
// (a power cut mid-write) is dropped when the journal is opened. A spool of earlier versions holds
// records only: it is read as a journal without settlements, and the first settlement goes on it.
//
// A record the file does not take (a full disk, a read-only file) is kept in memory and handed on
// all the same; it is written to the file, in order, before the next record that comes. Without a
// path the records are kept in memory only.
#pragma once

#include "util/Problem.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TRunLog;

class TRecordSpool {
public:
    TRecordSpool();
    ~TRecordSpool();
    TRecordSpool(const TRecordSpool&) = delete;
    TRecordSpool& operator=(const TRecordSpool&) = delete;

    // Takes the records waiting in the journal at `path` (none when it does not exist yet); empty:
    // memory only.
    TMaybeProblem Open(const std::string& path);
    const std::string& Path() const { return path_; }

    // Keeps `line` (one record, a JSON object ending in a line end) after the others: waiting, or
    // `handed` when its first hand-over to the hook starts now. Records the file did not take
    // before are written first. On failure `line` is kept in memory only (InMemory) and handed to
    // the hook all the same, but a kill would lose it; the answer says why ("PATH: reason").
    TMaybeProblem Add(const std::string& line, bool handed = false);
    // Writes the records kept in memory only, in order, until the file refuses one: why, then.
    TMaybeProblem WriteInMemory();
    // The records that were in memory only and are in the file now, since the last call.
    std::vector<std::string> TakeWrittenLater();

    // The oldest record waiting, now handed: no one else takes it until it is settled.
    std::optional<std::string> Take();
    // How a hand-over of `line` ended: taken, it leaves the spool (settled in the journal); not
    // taken, it waits again in its place. When the settlement could not be written the record is
    // out of the spool all the same but stays in the file, to be handed again at the next start:
    // the answer says why.
    TMaybeProblem Settle(const std::string& line, bool took);

    size_t Waiting() const;   // not handed now
    size_t Kept() const;      // waiting or handed
    // Kept, but not in the file: lost if the program ends now.
    std::vector<std::string> InMemory() const;
    size_t InMemoryCount() const;
    bool Holds(const std::string& line) const;
    // Kept, and in the file.
    bool InFile(const std::string& line) const;
    // Lines in the file: records kept and the settled records and settlements not compacted yet.
    size_t JournalLines() const;

private:
    struct TEntry {
        std::string Line;
        uint64_t Digest = 0;
        bool Handed = false;
        bool InFile = false;
    };
    using TEntries = std::list<TEntry>;

    // The rest locked by the caller.
    TEntries::iterator Push(std::string line, bool inFile);
    void Erase(TEntries::iterator entry);
    TEntries::iterator Find(uint64_t digest, const std::string& line, bool handed);
    TMaybeProblem Append(const std::string& line);
    TMaybeProblem WriteUnwritten();
    void CompactWhenWorth();
    TMaybeProblem Compact();   // the file holds the records in it that are still kept, no more
    TMaybeProblem RewriteWhole();   // the file holds every record kept, in memory only or not

    std::string path_;
    mutable std::mutex lock_;
    TEntries entries_;
    std::unordered_multimap<uint64_t, TEntries::iterator> byDigest_;
    size_t handed_ = 0;
    // Records from here to the end are not in the file (a record is appended only after those
    // before it are).
    TEntries::iterator unwritten_ = entries_.end();
    size_t unwrittenCount_ = 0;
    std::vector<std::string> writtenLater_;
    size_t settledInFile_ = 0;         // settled records still in the file, each with its settlement
    size_t compactAt_ = 0;             // settled in the file before the next compaction is tried
    size_t journalLines_ = 0;
    std::unique_ptr<TRunLog> file_;   // open for appending between compactions
};

// The spool beside the run log `logPath`.
std::string SpoolPathFor(const std::string& logPath);

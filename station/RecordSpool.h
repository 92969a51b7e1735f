// The records a hook has not taken yet, oldest first, kept in a file beside the run log
// (LOG.spool), so that none is lost to a hook that fails or overruns, a broker or database that is
// down, or a station killed at any moment. A record comes in as one whole line appended to the file
// (util/RunLog: whole or absent); one the hook took goes out by rewriting the file whole
// (util/AtomicFile: the old file or the new one, never a mix). A kill between the hook's exit and
// the rewrite leaves the record in, so it is handed again: records are delivered at least once,
// and the receiver ignores a repeat by the record's id. A torn last line (a power cut mid-write) is
// dropped when the spool is opened. Without a path the records are kept in memory only.
#pragma once

#include "util/Problem.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TRunLog;

class TRecordSpool {
public:
    TRecordSpool();
    ~TRecordSpool();
    TRecordSpool(const TRecordSpool&) = delete;
    TRecordSpool& operator=(const TRecordSpool&) = delete;

    // Takes the records already in `path` (none when it does not exist yet), all waiting; empty:
    // memory only.
    TMaybeProblem Open(const std::string& path);
    const std::string& Path() const { return path_; }

    // Keeps `line` (one record, a JSON object ending in a line end) after the others: waiting, or
    // `handed` when its first hand-over to the hook starts now. On failure it is still kept in
    // memory and handed to the hook, but a kill would lose it.
    TMaybeProblem Add(const std::string& line, bool handed = false);
    // The oldest record waiting, now handed: no one else takes it until it is settled.
    std::optional<std::string> Take();
    // How a hand-over of `line` ended: taken, it leaves the spool (the file rewritten; should that
    // fail, it stays in the file only, to be handed again at the next start); not taken, it waits
    // again in its place.
    TMaybeProblem Settle(const std::string& line, bool took);
    size_t Waiting() const;   // not handed now
    size_t Kept() const;      // waiting or handed
    bool Holds(const std::string& line) const;

private:
    struct TEntry {
        std::string Line;
        bool Handed = false;
    };
    TMaybeProblem Rewrite();   // the file holds the lines in memory, no more; locked by the caller

    std::string path_;
    mutable std::mutex lock_;
    std::deque<TEntry> lines_;
    std::unique_ptr<TRunLog> file_;   // open for appending between rewrites
};

// The spool beside the run log `logPath`.
std::string SpoolPathFor(const std::string& logPath);

// A run log: JSON lines appended to a file, each line whole or absent. Every line is one write on a
// file opened for appending, so the boards of a run and several processes never interleave their
// lines and nothing written before is touched. A write that fails or falls short (a full disk, a
// file made read-only) is undone, the file cut back to the line's start, so the next line is never
// glued to half of one; the caller keeps the line and hands it again. Before each line the path is
// looked at: a log removed or replaced meanwhile is opened anew by its path.
#pragma once

#include "util/Problem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// How one line went.
struct TLogAppend {
    bool Written = false;
    bool Reopened = false;   // the path named another file, or none: it was opened (created) anew
    std::string Reason;      // why the line is not in the log: the system's words
};

class TRunLog {
public:
    TRunLog() = default;
    ~TRunLog();
    TRunLog(const TRunLog&) = delete;
    TRunLog& operator=(const TRunLog&) = delete;

    // Opens `path` for appending, creating it. Empty when it is open; otherwise why not. A FIFO, a
    // folder or a socket is refused (of kind NotRegular): a log is a file that keeps its lines.
    TMaybeProblem Open(const std::string& path);
    bool Ok() const { return file_ != NoFile; }
    const std::string& Path() const { return path_; }

    // Appends `line` (one JSON object ending in a line end).
    TLogAppend Append(const std::string& line);

    // Test seam: how much of a write of `wanted` bytes the file system takes now (all when unset).
    // Less stands for a full disk: that much is really written, then `reason` is the system's word.
    using TWriteLimit = std::function<size_t(size_t wanted, std::string& reason)>;
    void SetWriteLimit(TWriteLimit limit) { limit_ = std::move(limit); }

private:
    static constexpr intptr_t NoFile = -1;

    // The platform's part.
    TMaybeProblem OpenFile();   // opens path_ and keeps what identifies the file
    void CloseFile();
    bool SameFileAtPath() const;   // path_ still names the file open
    // One write of `size` bytes at the file's end: how many it took; -1 with `reason` when none.
    int64_t WriteOnce(const char* data, size_t size, std::string& reason);
    // Cuts the last `count` bytes off the file (the part of a line just written); false when it could not.
    bool CutTail(size_t count);

    std::string path_;
    intptr_t file_ = NoFile;   // a descriptor, or a Windows handle
    uint64_t volume_ = 0;      // with fileId_: which file it is (device and inode on POSIX)
    uint64_t fileId_ = 0;
    bool tornTail_ = false;   // part of a line stayed (the cut failed): the next line starts on a line of its own
    TWriteLimit limit_;
};

#include "util/RunLog.h"

#include <algorithm>

TRunLog::~TRunLog() { CloseFile(); }

TMaybeProblem TRunLog::Open(const std::string& path)
{
    CloseFile();
    path_ = path;
    tornTail_ = false;
    return OpenFile();
}

TLogAppend TRunLog::Append(const std::string& line)
{
    TLogAppend result;
    if (!Ok() || !SameFileAtPath()) {
        bool wasOpen = Ok();
        CloseFile();
        if (TMaybeProblem failed = OpenFile()) {
            result.Reason = failed->Reason();
            return result;
        }
        result.Reopened = wasOpen;
        tornTail_ = false;   // a file of its own: the torn line is in the old one
    }
    // Never two writes for one line: another writer's line could land between them.
    const std::string text = tornTail_ ? "\n" + line : line;
    std::string reason;
    size_t allowed = limit_ ? std::min(limit_(text.size(), reason), text.size()) : text.size();
    int64_t written = allowed > 0 ? WriteOnce(text.data(), allowed, reason) : 0;
    if (written == static_cast<int64_t>(text.size())) {
        tornTail_ = false;
        result.Written = true;
        return result;
    }
    if (written > 0 && reason.empty()) {
        // A write that fell short says no reason; the rest, written after it, says it (a full disk,
        // the file-size limit), and whatever of it went in is cut off with the part before it.
        int64_t rest = WriteOnce(text.data() + written, text.size() - static_cast<size_t>(written), reason);
        if (rest > 0) written += rest;
    }
    if (written > 0 && !CutTail(static_cast<size_t>(written))) tornTail_ = true;
    result.Reason = !reason.empty() ? reason : "файл принял не всю строку";
    return result;
}

#include "util/RunLog.h"

#include "util/FileSizeSignalPosix.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What stands at a log's path when it is no file: a character device (/dev/null) takes lines too.
const char* NotAFile(mode_t mode)
{
    if (S_ISREG(mode) || S_ISCHR(mode)) return nullptr;
    if (S_ISFIFO(mode)) return "это именованный канал (FIFO), а не файл";
    if (S_ISDIR(mode)) return "это папка, а не файл";
    if (S_ISSOCK(mode)) return "это сокет, а не файл";
    return "это не обычный файл";
}

TProblemKind KindOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return TProblemKind::Missing;
    case EACCES:
    case EPERM:
    case EROFS: return TProblemKind::NoPermission;
    case EISDIR: return TProblemKind::NotRegular;
    default: return TProblemKind::Unwritable;
    }
}
}   // namespace

TMaybeProblem TRunLog::OpenFile()
{
    // Looked at before it is opened: opening a FIFO for writing waits for a reader.
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0)
        if (const char* what = NotAFile(st.st_mode)) return TProblem(TProblemKind::NotRegular, what);
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return TProblem(KindOf(errno), std::strerror(errno));
    // And on what was opened: the path may have changed in between.
    const char* what = fstat(fd, &st) != 0 ? std::strerror(errno) : NotAFile(st.st_mode);
    if (what) {
        close(fd);
        return TProblem(TProblemKind::NotRegular, what);
    }
    file_ = fd;
    volume_ = static_cast<uint64_t>(st.st_dev);
    fileId_ = static_cast<uint64_t>(st.st_ino);
    return std::nullopt;
}

void TRunLog::CloseFile()
{
    if (file_ != NoFile) close(static_cast<int>(file_));
    file_ = NoFile;
}

bool TRunLog::SameFileAtPath() const
{
    struct stat st {};
    return stat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == volume_ &&
           static_cast<uint64_t>(st.st_ino) == fileId_;
}

int64_t TRunLog::WriteOnce(const char* data, size_t size, std::string& reason)
{
    ssize_t n = WriteWithinFileSizeLimit(static_cast<int>(file_), data, size);
    if (n < 0) reason = std::strerror(errno);
    return n;
}

bool TRunLog::CutTail(size_t count)
{
    // Appending leaves the offset at the end of what this write put there, whatever others appended before.
    int fd = static_cast<int>(file_);
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < static_cast<off_t>(count)) return false;
    int cut;
    do cut = ftruncate(fd, end - static_cast<off_t>(count));
    while (cut != 0 && errno == EINTR);
    return cut == 0;
}

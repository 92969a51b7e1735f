// POSIX: flock on a lock file per port. The kernel lets go of it when the process ends, however it
// ends. The file goes when its holder lets go; a station that locked a file just removed (its
// holder letting go at that moment) sees it is no longer the file by that name, and tries again.
#include "station/SlotLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int Attempts = 5;

bool UsableFolder(const std::string& folder)
{
    struct stat info {};
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// /run/lock is shared by every user of the machine (two users' stations on one bench meet there).
std::string LockFolder()
{
    const char* folders[] = {"/run/lock", std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), "/tmp"};
    for (const char* folder : folders)
        if (folder && UsableFolder(folder)) return folder;
    return {};
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

int OpenLockFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);   // whoever comes next, of whatever user, may write it
        return fd;
    }
    // Another user's file in a sticky folder is refused with O_CREAT (protected_regular), not without.
    if (errno == EACCES) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

bool SameFile(int fd, const std::string& path)
{
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}
}   // namespace

struct TSlotLock::TImpl {
    int Fd = -1;
    std::string Path;
};

long ThisProcessId() { return static_cast<long>(::getpid()); }

TSlotLock::TSlotLock() : impl_(std::make_unique<TImpl>()) {}

TSlotLock::~TSlotLock()
{
    if (impl_->Fd < 0) return;
    ::unlink(impl_->Path.c_str());   // while still locked: no one else takes a file that is going
    ::close(impl_->Fd);
}

TMaybeProblem TSlotLock::Take(const std::string& key, const std::string& stationFile)
{
    std::string folder = LockFolder();
    if (folder.empty()) return std::nullopt;
    TMaybeProblem taken = TakeFile(folder + "/" + SlotLockName(key), SlotLockText(ThisProcessId(), stationFile));
    if (taken) return TProblem(TProblemKind::Busy, SlotTakenReason(taken->Reason()));
    return std::nullopt;
}

TMaybeProblem TSlotLock::TakeFile(const std::string& path, const std::string& text)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        int fd = OpenLockFile(path);
        if (fd < 0) return std::nullopt;   // no lock can be kept here: the station is not held up
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            bool held = errno == EWOULDBLOCK;
            std::string holder = held ? ReadAll(fd) : std::string();
            ::close(fd);
            if (!held) return std::nullopt;
            return TProblem(TProblemKind::Busy, holder);
        }
        if (!SameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) > 0;
        static_cast<void>(written);   // unwritten (another user's file), the lock holds all the same
        impl_->Fd = fd;
        impl_->Path = path;
        return std::nullopt;
    }
    return std::nullopt;
}

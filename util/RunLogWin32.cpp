#include "util/RunLog.h"

#include "util/Win32Text.h"

#include <windows.h>

namespace {
HANDLE HandleOf(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

TProblemKind KindOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return TProblemKind::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return TProblemKind::NoPermission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return TProblemKind::Busy;
    default: return TProblemKind::Unwritable;
    }
}

bool IdentityOf(HANDLE file, uint64_t& volume, uint64_t& id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}
}   // namespace

// Opened for appending only: Windows then puts every write at the end of the file in one piece,
// whatever other processes append meanwhile.
TMaybeProblem TRunLog::OpenFile()
{
    std::wstring wide = WideFromUtf8(path_);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return TProblem(TProblemKind::NotRegular, "это папка, а не файл");
    HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return TProblem(KindOf(error), SystemErrorText(error));
    }
    // A pipe keeps no lines; the NUL device takes them as /dev/null does.
    if (GetFileType(file) == FILE_TYPE_PIPE) {
        CloseHandle(file);
        return TProblem(TProblemKind::NotRegular, "это именованный канал, а не файл");
    }
    if (!IdentityOf(file, volume_, fileId_)) volume_ = fileId_ = 0;
    file_ = reinterpret_cast<intptr_t>(file);
    return std::nullopt;
}

void TRunLog::CloseFile()
{
    if (file_ != NoFile) CloseHandle(HandleOf(file_));
    file_ = NoFile;
}

bool TRunLog::SameFileAtPath() const
{
    HANDLE file = CreateFileW(WideFromUtf8(path_).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint64_t volume = 0, id = 0;
    bool known = IdentityOf(file, volume, id);
    CloseHandle(file);
    // A device (NUL) has no identity to compare: it is the same.
    return !known || (volume == volume_ && id == fileId_);
}

int64_t TRunLog::WriteOnce(const char* data, size_t size, std::string& reason)
{
    DWORD written = 0;
    if (!WriteFile(HandleOf(file_), data, static_cast<DWORD>(size), &written, nullptr)) {
        reason = SystemErrorText(GetLastError());
        if (written == 0) return -1;
    }
    return written;
}

// The append-only handle may not move the file's end: a second handle on the same file cuts it.
bool TRunLog::CutTail(size_t count)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(HandleOf(file_), &size) || size.QuadPart < static_cast<LONGLONG>(count)) return false;
    HANDLE cutter = CreateFileW(WideFromUtf8(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cutter == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER start{};
    start.QuadPart = size.QuadPart - static_cast<LONGLONG>(count);
    bool cut = SetFilePointerEx(cutter, start, nullptr, FILE_BEGIN) && SetEndOfFile(cutter);
    CloseHandle(cutter);
    return cut;
}

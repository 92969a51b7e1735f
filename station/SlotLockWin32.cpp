// Windows: a lock file per port in %TEMP%, opened for writing by its holder alone (others may only
// read it) and removed by the system when the holder's handle closes, however its process ends.
#include "station/SlotLock.h"

#include "util/Win32Text.h"

#include <windows.h>

namespace {
// GetTempPathW returns 0 on failure and more than MAX_PATH when the buffer is too small; both give
// an empty path, and Take then keeps no lock.
std::wstring LockPath(const std::string& key)
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    return std::wstring(folder, length) + WideFromUtf8(SlotLockName(key));
}

std::string ReadHolder(const std::wstring& path)
{
    // All share modes are allowed, so this open succeeds while the holder keeps the file open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    char buffer[1024];
    DWORD read = 0;
    std::string text;
    // One read of at most 1024 bytes; a longer text is cut.
    if (ReadFile(file, buffer, sizeof buffer, &read, nullptr)) text.assign(buffer, read);
    CloseHandle(file);
    return text;
}
}   // namespace

struct TSlotLock::TImpl {
    HANDLE File = INVALID_HANDLE_VALUE;
};

long ThisProcessId() { return static_cast<long>(GetCurrentProcessId()); }

TSlotLock::TSlotLock() : impl_(std::make_unique<TImpl>()) {}

TSlotLock::~TSlotLock()
{
    if (impl_->File != INVALID_HANDLE_VALUE) CloseHandle(impl_->File);
}

TMaybeProblem TSlotLock::Take(const std::string& key, const std::string& stationFile)
{
    std::wstring path = LockPath(key);
    if (path.empty()) return std::nullopt;
    TMaybeProblem taken = TakeFile(Utf8FromWide(path), SlotLockText(ThisProcessId(), stationFile));
    if (taken) return TProblem(TProblemKind::Busy, SlotTakenReason(taken->Reason()));
    return std::nullopt;
}

TMaybeProblem TSlotLock::TakeFile(const std::string& lockPath, const std::string& text)
{
    std::wstring path = WideFromUtf8(lockPath);
    // No FILE_SHARE_WRITE: a second station asking for write access gets ERROR_SHARING_VIOLATION
    // while this handle lives. FILE_FLAG_DELETE_ON_CLOSE removes the file when the handle closes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Any other failure keeps no lock and lets the station go on.
        if (GetLastError() != ERROR_SHARING_VIOLATION) return std::nullopt;   // no lock kept: not held up
        return TProblem(TProblemKind::Busy, ReadHolder(path));
    }
    DWORD written = 0;
    // The write's result is ignored: the open handle is what holds the lock.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    impl_->File = file;
    return std::nullopt;
}

/*
 * Reads a scanner's COM port with plain blocking ReadFile calls whose timeouts end each one after
 * about 100 ms with no input. Read loops over these slices and checks the Stopped flag between
 * them, so Stop takes effect within one slice. The port is opened without sharing, so another
 * program's hold shows as Busy.
 */
#include "serial/ScanPort.h"

#include "util/Win32Text.h"

#include <windows.h>

namespace {
// Reads wait in short slices, so that Stop is seen soon without overlapped I/O.
constexpr DWORD ReadSliceMs = 100;

std::wstring DeviceName(const std::string& name)
{
    std::wstring wide = WideFromUtf8(name);
    // "COM5" becomes "\\.\COM5", the form that also opens ports numbered above 9; a name already
    // in that form is kept.
    return wide.rfind(L"\\\\.\\", 0) == 0 ? wide : L"\\\\.\\" + wide;
}
}   // namespace

struct TScanPort::TImpl {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    std::atomic<bool> Stopped{false};
};

TScanPort::TScanPort() : impl_(std::make_unique<TImpl>()) {}

TScanPort::~TScanPort() { Close(); }

TMaybeProblem TScanPort::Open(const std::string& path, int32_t baud)
{
    Close();
    HANDLE h = CreateFileW(DeviceName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        TProblemKind kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TProblemKind::Missing
                            : error == ERROR_ACCESS_DENIED                                 ? TProblemKind::Busy
                                                                                          : TProblemKind::Other;
        return TProblem(kind, SystemErrorText(error));
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(h, &dcb)) {
        // Any rate is handed to the driver as it is.
        dcb.BaudRate = static_cast<DWORD>(baud);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        SetCommState(h, &dcb);
    }
    // With MAXDWORD as both the interval and the multiplier, ReadFile returns at once when bytes
    // are waiting, as soon as one arrives, or after 100 ms with none.
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, ReadSliceMs, 0, 0};
    SetCommTimeouts(h, &timeouts);
    impl_->Handle = h;
    return std::nullopt;
}

bool TScanPort::Read(std::string& bytes, int32_t ms)
{
    // For 250 ms: 250 / 100 + 1 = 3 slices, about 300 ms; 0 or a negative value gives one slice.
    DWORD slices = ms < 0 ? 1 : static_cast<DWORD>(ms) / ReadSliceMs + 1;
    for (DWORD i = 0; i < slices; ++i) {
        if (impl_->Handle == INVALID_HANDLE_VALUE || impl_->Stopped) return false;
        char buffer[256];
        DWORD got = 0;
        // A failing read, such as on a removed device, reports the device gone.
        if (!ReadFile(impl_->Handle, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got > 0) {
            bytes.append(buffer, got);
            return true;
        }
    }
    // Every slice ended empty: the device is still there.
    return true;
}

void TScanPort::Stop() { impl_->Stopped = true; }

void TScanPort::Close()
{
    if (impl_->Handle != INVALID_HANDLE_VALUE) CloseHandle(impl_->Handle);
    impl_->Handle = INVALID_HANDLE_VALUE;
}

// The hook on Windows: cmd.exe /c CMD in a job object of its own (ended whole at the limit), its
// stdin and its output on overlapped named pipes, so neither a hook that does not read nor one
// that writes without end can hold the station past the hook's time.
#include "station/HookRun.h"

#include "util/Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
constexpr DWORD LookMs = 10;
constexpr DWORD PipeBuffer = 65536;

// Inheritable handles exist only while one hook is being started: another hook started meanwhile
// would inherit this one's pipe ends and hold them open.
std::mutex spawnLock;
std::atomic<unsigned> pipeCount{0};

class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    THandle& operator=(HANDLE handle)
    {
        Close();
        handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
        return *this;
    }
    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Close()
    {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// One end of an overlapped pipe, with its operation under way.
struct TPipeEnd {
    THandle Pipe;
    THandle Event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED Overlapped{};
    bool Pending = false;
    // Ends the operation under way before the buffer it uses goes.
    void Cancel()
    {
        if (!Pending) return;
        CancelIoEx(Pipe.Get(), &Overlapped);
        DWORD n = 0;
        GetOverlappedResult(Pipe.Get(), &Overlapped, &n, TRUE);
        Pending = false;
    }
    ~TPipeEnd() { Cancel(); }
};

// Our end of a pipe (overlapped) and the hook's (inheritable, plain), joined.
bool MakePipe(TPipeEnd& ours, THandle& theirs, bool inbound)
{
    std::wstring name = L"\\\\.\\pipe\\flasher-hook-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(pipeCount++);
    ours.Pipe = CreateNamedPipeW(name.c_str(),
                                 (inbound ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
                                     FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, PipeBuffer, PipeBuffer, 0, nullptr);
    if (!ours.Pipe || !ours.Event) return false;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    theirs = CreateFileW(name.c_str(), inbound ? GENERIC_WRITE : GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (!theirs) return false;
    ours.Overlapped.hEvent = ours.Event.Get();
    BOOL connected = ConnectNamedPipe(ours.Pipe.Get(), &ours.Overlapped);
    DWORD error = GetLastError();
    if (!connected && error == ERROR_IO_PENDING) {
        DWORD n = 0;
        connected = GetOverlappedResult(ours.Pipe.Get(), &ours.Overlapped, &n, TRUE);
    }
    return connected || error == ERROR_PIPE_CONNECTED;
}

void KeepTail(std::string& output, const char* bytes, size_t count)
{
    output.append(bytes, count);
    if (output.size() > HookOutputKept) output.erase(0, output.size() - HookOutputKept);
}

class TRunner {
public:
    TRunner(const std::string& input, std::string& output) : input_(input), output_(output) {}

    bool Start(const std::string& command, const std::string& folder, std::string& error);
    // Until the hook ends, `deadline` or the cut-off passes; false when it was ended at one of them.
    bool Run(int64_t deadline, const THookCutOff& cutOff, bool& timedOut, int& status);

private:
    void StartWrite();
    void StartRead();
    void Finished(TPipeEnd& end, bool write);

    const std::string& input_;
    std::string& output_;
    size_t fed_ = 0;
    char buffer_[4096];
    TPipeEnd in_, out_;
    THandle job_, process_;
};

bool TRunner::Start(const std::string& command, const std::string& folder, std::string& error)
{
    THandle hookIn, hookOut;
    std::lock_guard guard(spawnLock);
    if (!MakePipe(in_, hookIn, false) || !MakePipe(out_, hookOut, true)) {
        error = SystemErrorText(GetLastError());
        return false;
    }
    job_ = CreateJobObjectW(nullptr, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = hookIn.Get();
    startup.hStdOutput = hookOut.Get();
    startup.hStdError = hookOut.Get();
    std::wstring line = L"cmd.exe /d /s /c \"" + WideFromUtf8(command) + L"\"";
    std::wstring where = WideFromUtf8(folder);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        where.empty() ? nullptr : where.c_str(), &startup, &process)) {
        error = SystemErrorText(GetLastError());
        return false;
    }
    process_ = process.hProcess;
    // In the job before it runs a line: whatever it starts is in it too.
    if (job_) AssignProcessToJobObject(job_.Get(), process_.Get());
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return true;
}

void TRunner::StartWrite()
{
    if (fed_ >= input_.size()) {
        in_.Pipe.Close();
        return;
    }
    ResetEvent(in_.Event.Get());
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(input_.size() - fed_, PipeBuffer));
    if (WriteFile(in_.Pipe.Get(), input_.data() + fed_, chunk, nullptr, &in_.Overlapped) ||
        GetLastError() == ERROR_IO_PENDING)
        in_.Pending = true;
    else in_.Pipe.Close();   // it closed its stdin: no fault of its own
}

void TRunner::StartRead()
{
    ResetEvent(out_.Event.Get());
    if (ReadFile(out_.Pipe.Get(), buffer_, sizeof buffer_, nullptr, &out_.Overlapped) ||
        GetLastError() == ERROR_IO_PENDING)
        out_.Pending = true;
    else out_.Pipe.Close();
}

void TRunner::Finished(TPipeEnd& end, bool write)
{
    DWORD n = 0;
    BOOL done = GetOverlappedResult(end.Pipe.Get(), &end.Overlapped, &n, FALSE);
    end.Pending = false;
    if (!done) {
        end.Pipe.Close();
        return;
    }
    if (write) {
        fed_ += n;
        StartWrite();
    } else {
        KeepTail(output_, buffer_, n);
        StartRead();
    }
}

bool TRunner::Run(int64_t deadline, const THookCutOff& cutOff, bool& timedOut, int& status)
{
    StartWrite();
    StartRead();
    int64_t endedAt = -1;
    for (;;) {
        int64_t now = HookClockMs();
        if (endedAt < 0 && WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0) endedAt = now;
        if (endedAt >= 0 && (!out_.Pending || now >= endedAt + HookDrainMs)) break;
        int64_t cut = cutOff.load();
        if (endedAt < 0 && (now >= deadline || (cut > 0 && now >= cut))) {
            if (job_) TerminateJobObject(job_.Get(), 1);
            else TerminateProcess(process_.Get(), 1);
            WaitForSingleObject(process_.Get(), INFINITE);
            timedOut = now >= deadline;
            return false;
        }
        std::vector<HANDLE> events;
        if (in_.Pending) events.push_back(in_.Event.Get());
        if (out_.Pending) events.push_back(out_.Event.Get());
        if (events.empty()) Sleep(LookMs);
        else WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, LookMs);
        if (in_.Pending && WaitForSingleObject(in_.Event.Get(), 0) == WAIT_OBJECT_0) Finished(in_, true);
        if (out_.Pending && WaitForSingleObject(out_.Event.Get(), 0) == WAIT_OBJECT_0) Finished(out_, false);
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    status = static_cast<int>(code);
    return true;
}
}   // namespace

THookRun RunHook(const std::string& command, const std::string& folder, const std::string& input, double limitSeconds,
                 const THookCutOff& cutOff)
{
    THookRun run;
    const int64_t deadline = HookClockMs() + static_cast<int64_t>(limitSeconds * 1000);
    TRunner runner(input, run.Output);
    if (!runner.Start(command, folder, run.Error)) return run;
    run.Started = true;
    bool timedOut = false;
    if (!runner.Run(deadline, cutOff, timedOut, run.Status)) (timedOut ? run.TimedOut : run.CutShort) = true;
    return run;
}

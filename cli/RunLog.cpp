/*
 * Appends one JSON line per run to the run log through a raw file descriptor, and maps each
 * TOutcome to a text.
 */
#include "cli/RunLog.h"

#include "cli/ExitStatus.h"
#include "cli/Json.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

TRunLog::~TRunLog()
{
    // Closes the descriptor only if one was opened.
    if (fd_ >= 0) close(fd_);
}

bool TRunLog::Append(const std::string& line)
{
    // Never split: a second write could land after another writer's line.
    ssize_t written;
    // The whole line goes in one write call, repeated only when a signal interrupted it. A short
    // write is reported as false, and the rest is not written.
    do written = write(fd_, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(line.size());
}

std::string OutcomeText(TOutcome outcome)
{
    switch (outcome) {
    case TOutcome::Done: return "OK";
    case TOutcome::LinkLost: return "Нет соединения";
    case TOutcome::BoardBad: return "Ошибка";
    case TOutcome::PortFailed: return "Ошибка коммуникационного порта!";
    case TOutcome::FileRefused: return "Файл не подходит";
    case TOutcome::Declined: return "Отменено";
    case TOutcome::Refused: return "Отказано";
    case TOutcome::NothingStored: return "Блок пуст";
    case TOutcome::Stopped: return "Работа остановлена";
    }
    // An outcome outside the listed cases gives an empty text.
    return {};
}

void AppendToLog(TRunLog& log, const TRunFacts& facts, const std::string& port, const TBoardResult& result)
{
    TJsonLine line;
    // The fields come in a fixed order: UTC time, host, command and port, then the adapter's USB
    // serial, the file hashes, exit status, text and seconds.
    line.Add("time", UtcNow()).Add("host", HostName()).Add("command", facts.Command).Add("port", port);
    line.Add("usb_serial", result.UsbSerial);
    line.Add("firmware_sha256", facts.FirmwareSha256).Add("fonts_sha256", facts.FontsSha256);
    // "exit" is the process status ExitStatus gives for the outcome.
    line.Add("exit", ExitStatus(result.Outcome)).Add("text", result.Text).Add("seconds", result.Seconds);
    // A failed append is only reported on stderr; the run's outcome does not change.
    if (!log.Append(line.Line())) std::fprintf(stderr, "flasher-cli: не удалось дописать журнал\n");
}

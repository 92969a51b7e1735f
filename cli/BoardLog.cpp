/*
 * Gives every outcome a fixed text for when the workflow showed none, and appends one record per
 * board run to the run log. The log's own troubles go to stderr: a log file that had to be
 * reopened, or a line that was not written, along with the system's reason.
 */
#include "cli/BoardLog.h"

#include "util/UtcTime.h"

#include <cstdio>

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
    // Reached only by a value outside the enum, which gives an empty text.
    return {};
}

void AppendToLog(TRunLog& log, const TRunFacts& facts, const std::string& port, const TBoardResult& result)
{
    TRunEnd end{UtcNow(), port, result.UsbSerial, result.Outcome, result.Text, result.Seconds};
    TJsonLine line = RunRecord(facts, end);
    // The failure code is added after the fields shared with every run record.
    line.Add("reason", FailureCode(result.Failure));
    TLogAppend append = log.Append(line.Line());
    if (append.Reopened)
        std::fprintf(stderr, "flasher-cli: журнал %s был удалён или заменён и открыт заново\n", log.Path().c_str());
    if (!append.Written)
        std::fprintf(stderr, "flasher-cli: строка журнала %s для порта %s не записана: %s\n", log.Path().c_str(),
                     port.c_str(), append.Reason.c_str());
}

/*
 * Builds the two fixed messages both links share, maps each message id to its kind, and gives two
 * progress helpers.
 */
#include "util/Dialogue.h"

TMessage PortErrorMessage(const std::string& details, const std::string& systemText)
{
    std::string text = "Ошибка коммуникационного порта!";
    if (!details.empty()) text += "\n" + details;
    return {TMessageId::PortError, "Ошибка", text, TBoxKind::Error, systemText};
}

// Any id not listed falls to the default and counts as an error.
TMessageKind KindOf(TMessageId id)
{
    switch (id) {
    case TMessageId::FormatOffer:
    case TMessageId::FormatQuestion:
    case TMessageId::EraseQuestion:
    case TMessageId::EraseAllQuestion:
    case TMessageId::WriteQuestion: return TMessageKind::Question;
    case TMessageId::SwitchBoardOn:
    case TMessageId::ProgrammingDone:
    case TMessageId::RamResult:
    case TMessageId::SlowAdapter:
    case TMessageId::BoardStarted: return TMessageKind::Information;
    default: return TMessageKind::Error;
    }
}

TMessage OutOfMemoryMessage()
{
    return {TMessageId::OutOfMemory, "Ошибка!", "Не хватает памяти: работа прервана.", TBoxKind::Error};
}

// For example, 9727 of 9728 bytes gives 99; with Total 0 the gauge's own Percent is used.
int32_t WholePercent(const TProgress& progress)
{
    // Rounded down: 100 % only once the last byte has moved.
    return progress.Total > 0 ? static_cast<int32_t>(progress.Done * 100 / progress.Total) : progress.Percent;
}

std::string StoppedAtText(const std::string& step, int32_t percent)
{
    return "Работа остановлена: " + step + ", " + std::to_string(percent) + "%.";
}

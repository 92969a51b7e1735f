/*
 * Keeps one constexpr row per failure kind, indexed by the enum's value, and picks a kind from two
 * other sources: a workflow's message id or a port problem's kind. A compile-time check holds the
 * table to enum order, so FailureRow finds a row by casting the kind to an index, with no search.
 * The kind chosen by FailureOfMessage or PortFailureOf then gives its row's code for the run log,
 * its outcome and its text.
 */
#include "util/FailureReason.h"

#include <array>

namespace {
using F = TFailure;
using O = TOutcome;

// Several kinds share one outcome, and so one exit status. For example, PortBusy ends with
// PortFailed, which ExitStatus turns into 3, and CheckInDown ends with Refused, which gives 1, the
// same status as LinkLost.
constexpr std::array Rows{
    TFailureRow{F::None, "", O::Done, "годна"},
    TFailureRow{F::NoAnswer, "no_answer", O::LinkLost, "плата не отвечает"},
    TFailureRow{F::LinkLost, "link_lost", O::LinkLost, "связь с платой потеряна"},
    TFailureRow{F::BadAnswer, "bad_answer", O::BoardBad, "плата ответила «BAD»"},
    TFailureRow{F::PortGone, "port_gone", O::LinkLost, "устройство порта исчезло"},
    TFailureRow{F::Pulled, "pulled", O::LinkLost, "плата извлечена во время работы"},
    TFailureRow{F::PortMissing, "port_missing", O::PortFailed, "порт не найден"},
    TFailureRow{F::PortBusy, "port_busy", O::PortFailed, "порт занят другой программой"},
    TFailureRow{F::PortDenied, "port_denied", O::PortFailed, "нет доступа к порту"},
    TFailureRow{F::PortFailed, "port_failed", O::PortFailed, "порт не открылся"},
    TFailureRow{F::FirmwareRefused, "firmware_refused", O::FileRefused, "файл программы не подходит"},
    TFailureRow{F::FontsRefused, "fonts_refused", O::FileRefused, "файл шрифтов не подходит"},
    TFailureRow{F::FontsDoNotFit, "fonts_do_not_fit", O::FileRefused, "шрифты не помещаются"},
    TFailureRow{F::PlaceholderRefused, "placeholder_refused", O::Refused, "заглушка программы не для настоящей платы"},
    TFailureRow{F::LoaderNoAnswer, "loader_no_answer", O::LinkLost, "загрузчик не отвечает"},
    TFailureRow{F::LoaderLinkLost, "loader_link_lost", O::LinkLost, "связь с загрузчиком потеряна"},
    TFailureRow{F::LoaderBlank, "loader_blank", O::Declined, "загрузчик не форматирован, форматирование запрещено"},
    TFailureRow{F::LoaderUnformatted, "loader_unformatted", O::Declined, "загрузчик не форматирован и не чист"},
    TFailureRow{F::LoaderDamaged, "loader_damaged", O::Declined, "данные в загрузчике повреждены"},
    TFailureRow{F::BlockWriteFailed, "block_write_failed", O::LinkLost, "загрузчик не принял данные блока"},
    TFailureRow{F::OutOfMemory, "out_of_memory", O::Refused, "не хватает памяти"},
    TFailureRow{F::Stopped, "stopped", O::Stopped, "работа остановлена"},
    TFailureRow{F::CheckInRefused, "checkin_refused", O::Refused, "завод отказал плате"},
    TFailureRow{F::CheckInDown, "checkin_down", O::Refused, "проверка недоступна"},
    TFailureRow{F::Other, "other", O::LinkLost, "другая ошибка"},
};

// Each row's Kind, cast to size_t, must equal its index: row 3 must be BadAnswer, whose value is
// 3. A row left out or moved shifts every row after it and fails this check at compile time.
constexpr bool InEnumOrder()
{
    for (size_t i = 0; i < Rows.size(); ++i)
        if (static_cast<size_t>(Rows[i].Kind) != i) return false;
    return true;
}
// With the order check, a last row of Other means the rows cover every value from None to Other,
// the enum's last kind, so each kind has exactly one row.
static_assert(InEnumOrder() && Rows.back().Kind == F::Other, "one row per kind, in the enum's order");
}   // namespace

std::span<const TFailureRow> FailureTable() { return Rows; }

// at() throws std::out_of_range for a value outside the table, such as an integer cast to
// TFailure, rather than reading past the array.
const TFailureRow& FailureRow(TFailure kind) { return Rows.at(static_cast<size_t>(kind)); }

std::optional<TFailure> FailureOfMessage(TMessageId id)
{
    // Some message ids share a kind: NoBoard and SwitchBoardOn both mean NoAnswer, and
    // ImageRefused and FirmwareRefused both mean FirmwareRefused. Every other message, port errors
    // included, gets nullopt.
    switch (id) {
    case TMessageId::NoBoard:
    case TMessageId::SwitchBoardOn: return F::NoAnswer;
    case TMessageId::ConnectionLost: return F::LinkLost;
    case TMessageId::ProgrammingFailed: return F::BadAnswer;
    case TMessageId::FontsUnreadable: return F::FontsRefused;
    case TMessageId::FontsDoNotFit: return F::FontsDoNotFit;
    case TMessageId::LoaderLinkError: return F::LoaderLinkLost;
    case TMessageId::LoaderSilent: return F::LoaderNoAnswer;
    case TMessageId::WriteFailed: return F::BlockWriteFailed;
    case TMessageId::ImageRefused:
    case TMessageId::FirmwareRefused: return F::FirmwareRefused;
    case TMessageId::PlaceholderRefused: return F::PlaceholderRefused;
    case TMessageId::PortGone: return F::PortGone;
    case TMessageId::OutOfMemory: return F::OutOfMemory;
    default: return std::nullopt;
    }
}

TFailure PortFailureOf(TProblemKind kind)
{
    switch (kind) {
    case TProblemKind::Missing: return F::PortMissing;
    case TProblemKind::Busy: return F::PortBusy;
    case TProblemKind::NoPermission: return F::PortDenied;
    case TProblemKind::Gone: return F::PortGone;
    // A gone port gives the same kind as the PortGone message. NotRegular, Unreadable and every
    // other problem kind fall to the general PortFailed.
    default: return F::PortFailed;
    }
}

// The reason codes are what a factory's failure breakdown counts by: each kind keeps its code, its
// exit status and its text, and the messages a workflow fails with name the right kind.
#include "util/FailureReason.h"

#include "util/ExitStatus.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {
// One row of the expected table; Exit is the number ExitStatus must give for the row's outcome,
// since TFailureRow stores an outcome rather than an exit status.
struct TExpectedRow {
    TFailure Kind;
    const char* Code;
    int Exit;
    const char* Text;
};

// The documented table, as users' scripts rely on it.
// clang-format off
const TExpectedRow Expected[] = {
    {TFailure::None,               "",                    0,   "годна"},
    {TFailure::NoAnswer,           "no_answer",           1,   "плата не отвечает"},
    {TFailure::LinkLost,           "link_lost",           1,   "связь с платой потеряна"},
    {TFailure::BadAnswer,          "bad_answer",          2,   "плата ответила «BAD»"},
    {TFailure::PortGone,           "port_gone",           1,   "устройство порта исчезло"},
    {TFailure::Pulled,             "pulled",              1,   "плата извлечена во время работы"},
    {TFailure::PortMissing,        "port_missing",        3,   "порт не найден"},
    {TFailure::PortBusy,           "port_busy",           3,   "порт занят другой программой"},
    {TFailure::PortDenied,         "port_denied",         3,   "нет доступа к порту"},
    {TFailure::PortFailed,         "port_failed",         3,   "порт не открылся"},
    {TFailure::FirmwareRefused,    "firmware_refused",    4,   "файл программы не подходит"},
    {TFailure::FontsRefused,       "fonts_refused",       4,   "файл шрифтов не подходит"},
    {TFailure::FontsDoNotFit,      "fonts_do_not_fit",    4,   "шрифты не помещаются"},
    {TFailure::PlaceholderRefused, "placeholder_refused", 1,   "заглушка программы не для настоящей платы"},
    {TFailure::LoaderNoAnswer,     "loader_no_answer",    1,   "загрузчик не отвечает"},
    {TFailure::LoaderLinkLost,     "loader_link_lost",    1,   "связь с загрузчиком потеряна"},
    {TFailure::LoaderBlank,        "loader_blank",        5,   "загрузчик не форматирован, форматирование запрещено"},
    {TFailure::LoaderUnformatted,  "loader_unformatted",  5,   "загрузчик не форматирован и не чист"},
    {TFailure::LoaderDamaged,      "loader_damaged",      5,   "данные в загрузчике повреждены"},
    {TFailure::BlockWriteFailed,   "block_write_failed",  1,   "загрузчик не принял данные блока"},
    {TFailure::OutOfMemory,        "out_of_memory",       1,   "не хватает памяти"},
    {TFailure::Stopped,            "stopped",             130, "работа остановлена"},
    {TFailure::CheckInRefused,     "checkin_refused",     1,   "завод отказал плате"},
    {TFailure::CheckInDown,        "checkin_down",        1,   "проверка недоступна"},
    {TFailure::Other,              "other",               1,   "другая ошибка"},
};
// clang-format on
}   // namespace

// The size check runs first, so a kind added to FailureTable without a row here fails at once;
// then each expected row is looked up by its kind and compared field by field, with SCOPED_TRACE
// tagging any mismatch with the code, for example "port_busy".
TEST(FailureReasonTest, EveryKindHasItsCodeExitStatusAndText)
{
    ASSERT_EQ(FailureTable().size(), std::size(Expected)) << "a kind added without its documented row";
    for (const TExpectedRow& e : Expected) {
        const TFailureRow& row = FailureRow(e.Kind);
        SCOPED_TRACE(e.Code);
        EXPECT_EQ(row.Kind, e.Kind);
        EXPECT_STREQ(row.Code, e.Code);
        // The exit status is derived from the row's outcome, so PortBusy must come out as 3,
        // LoaderDamaged as 5 and Stopped as 130.
        EXPECT_EQ(ExitStatus(row.Outcome), e.Exit);
        EXPECT_STREQ(row.Text, e.Text);
    }
}

TEST(FailureReasonTest, CodesAreDistinctSnakeCase)
{
    // Lowercase words joined by single underscores: "loader_no_answer" matches, while "Loader",
    // "_x", "a__b" or any digit fail.
    const std::regex snake("[a-z]+(_[a-z]+)*");
    std::set<std::string> seen;
    for (const TFailureRow& row : FailureTable()) {
        // None is skipped because its code is empty, which the pattern would reject.
        if (row.Kind == TFailure::None) continue;
        EXPECT_TRUE(std::regex_match(row.Code, snake)) << row.Code;
        // insert reports false on a code already in the set, so two kinds sharing one code fail
        // here.
        EXPECT_TRUE(seen.insert(row.Code).second) << "repeated: " << row.Code;
    }
}

TEST(FailureReasonTest, ErrorMessagesNameTheirKind)
{
    // Several messages may name one kind: NoBoard and SwitchBoardOn both map to NoAnswer, and
    // FirmwareRefused and ImageRefused both map to FirmwareRefused.
    const std::pair<TMessageId, TFailure> cases[] = {
        {TMessageId::NoBoard, TFailure::NoAnswer},
        {TMessageId::SwitchBoardOn, TFailure::NoAnswer},
        {TMessageId::ConnectionLost, TFailure::LinkLost},
        {TMessageId::ProgrammingFailed, TFailure::BadAnswer},
        {TMessageId::FontsUnreadable, TFailure::FontsRefused},
        {TMessageId::FontsDoNotFit, TFailure::FontsDoNotFit},
        {TMessageId::LoaderLinkError, TFailure::LoaderLinkLost},
        {TMessageId::LoaderSilent, TFailure::LoaderNoAnswer},
        {TMessageId::WriteFailed, TFailure::BlockWriteFailed},
        {TMessageId::FirmwareRefused, TFailure::FirmwareRefused},
        {TMessageId::ImageRefused, TFailure::FirmwareRefused},
        {TMessageId::PlaceholderRefused, TFailure::PlaceholderRefused},
        {TMessageId::PortGone, TFailure::PortGone},
        {TMessageId::OutOfMemory, TFailure::OutOfMemory},
    };
    // On a mismatch the expected kind is printed by its code, which is easier to find in the table
    // than the enum's number.
    for (auto [id, kind] : cases) EXPECT_EQ(FailureOfMessage(id), kind) << FailureCode(kind);
    // Questions, information and the port's own box name none: the port's kind comes from its problem.
    for (TMessageId id : {TMessageId::FormatOffer, TMessageId::ProgrammingDone, TMessageId::PortError})
        EXPECT_EQ(FailureOfMessage(id), std::nullopt);
}

TEST(FailureReasonTest, APortThatDidNotOpenSaysWhy)
{
    // Each problem kind from a port that did not open maps to its own failure; Gone maps to
    // PortGone, the same kind the PortGone message names, and Other falls to PortFailed.
    const std::pair<TProblemKind, TFailure> cases[] = {
        {TProblemKind::Missing, TFailure::PortMissing}, {TProblemKind::Busy, TFailure::PortBusy},
        {TProblemKind::NoPermission, TFailure::PortDenied}, {TProblemKind::Gone, TFailure::PortGone},
        {TProblemKind::Other, TFailure::PortFailed},
    };
    for (auto [problem, kind] : cases) EXPECT_EQ(PortFailureOf(problem), kind) << FailureCode(kind);
}

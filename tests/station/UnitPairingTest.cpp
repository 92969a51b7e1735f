// Which board takes which code, without a board: the scans' cleaning, the three pairings, the
// refusals, the attempts; and a check-in's answer from its exit and its first line.
#include "station/CheckIn.h"
#include "station/ScanFramer.h"
#include "station/UnitPairing.h"

#include <gtest/gtest.h>

namespace {
// Every test builds its pairing from this entry. Codes are six digits or capitals, badges are B
// with four digits, and CleanScan strips the "]C1" prefix and "#" suffix; `use` lets a test turn
// unit codes off.
TUnitEntry Units(TUnitCodeUse use = TUnitCodeUse::Required)
{
    TUnitEntry units;
    units.Use = use;
    units.Pattern = "[0-9A-Z]{6}";
    units.BadgePattern = "B[0-9]{4}";
    units.ScannerPrefix = "]C1";
    units.ScannerSuffix = "#";
    return units;
}

// One raw scan and the code CleanScan should leave, or nullptr when the scan must be refused.
struct TCleanCase {
    const char* Raw;
    const char* Code;   // nullptr: refused
};

TEST(UnitScan, ComesCleanOrIsRefused)
{
    // The prefix and suffix, a control byte on either side and surrounding spaces are stripped. A
    // control byte inside the code, two high bytes alone, an empty scan, or a prefix and suffix
    // with nothing between are refused. "Код-7" passes although it does not match Pattern, so
    // cleaning does not check the pattern.
    const TCleanCase cases[] = {
        {"AB1234", "AB1234"},        {"]C1AB1234#", "AB1234"},  {"\x02" "AB1234\x03", "AB1234"},
        {"  AB1234 ", "AB1234"},     {"AB\x01" "1234", nullptr}, {"\xff\xfe", nullptr},
        {"", nullptr},               {"]C1#", nullptr},          {"Код-7", "Код-7"},
    };
    for (const TCleanCase& c : cases) {
        std::string reason;
        std::optional<std::string> code = CleanScan(c.Raw, Units(), reason);
        // On a wrong refusal, value_or puts CleanScan's reason into the failure message.
        if (c.Code) EXPECT_EQ(code.value_or("<refused: " + reason + ">"), c.Code) << c.Raw;
        else EXPECT_FALSE(code) << c.Raw << " taken as " << code.value_or("");
    }
    std::string reason;
    // One character past MaxUnitCode is refused, even when every character would be allowed.
    EXPECT_FALSE(CleanScan(std::string(MaxUnitCode + 1, 'A'), Units(), reason));
}

TEST(UnitPairing, ScanThenPlugTheNextBoardTakesTheWaitingCode)
{
    // With no slot and no label, a scanned code waits. A second code before any board takes the
    // first replaces it, and the answer names the code it replaced.
    TUnitPairing pairing(Units(), {"A1", "A2"});
    TScanAnswer first = pairing.Scan("AAAAAA", std::nullopt, "b");
    EXPECT_EQ(first.Kind, TScanKind::Waiting);
    TScanAnswer second = pairing.Scan("BBBBBB", std::nullopt, "b");
    EXPECT_EQ(second.Kind, TScanKind::Replaced);
    EXPECT_NE(second.Text.find("заменил код «AAAAAA»"), std::string::npos) << second.Text;
    EXPECT_EQ(pairing.WaitingCode(), "BBBBBB");
    // Take hands the waiting code only to a slot that called Want, and taking it empties
    // WaitingCode.
    pairing.Want(1);
    EXPECT_EQ(pairing.Take(1), "BBBBBB");
    EXPECT_EQ(pairing.WaitingCode(), "");
    EXPECT_EQ(pairing.Take(0), "") << "a board never takes another's code";
}

TEST(UnitPairing, BoardsWaitingTakeCodesInTheOrderTheyCame)
{
    TUnitPairing pairing(Units(), {"A1", "A2"});
    // Slot 1 wants first, so the first code goes to it and the next code goes to slot 0.
    pairing.Want(1);
    pairing.Want(0);
    pairing.Scan("AAAAAA", std::nullopt, "b");
    EXPECT_EQ(pairing.Take(0), "");
    EXPECT_EQ(pairing.Take(1), "AAAAAA");
    pairing.Scan("BBBBBB", std::nullopt, "b");
    EXPECT_EQ(pairing.Take(0), "BBBBBB");
}

TEST(UnitPairing, SlotLabelThenCodeAndSlotScannerGoToTheirSlot)
{
    TUnitPairing pairing(Units(), {"A1", "A2"});
    // The label "a2" in lower case chooses A2, index 1, and the next code is kept for that slot
    // only.
    TScanAnswer label = pairing.Scan("a2", std::nullopt, "b");
    EXPECT_EQ(label.Kind, TScanKind::SlotChosen);
    EXPECT_EQ(label.Slot, 1u);
    EXPECT_EQ(pairing.Scan("CCCCCC", std::nullopt, "b").Kind, TScanKind::ForSlot);
    pairing.Want(0);
    EXPECT_EQ(pairing.Take(0), "") << "the code was for A2";
    EXPECT_EQ(pairing.Take(1), "CCCCCC");
    // The second argument is the scanning slot, so the code goes straight to slot 0.
    TScanAnswer own = pairing.Scan("DDDDDD", 0, "b");
    EXPECT_EQ(own.Kind, TScanKind::ForSlot);
    EXPECT_EQ(own.Slot, 0u);
    EXPECT_EQ(pairing.Take(0), "DDDDDD");
}

TEST(UnitPairing, RefusesWhatNoBoardMayTake)
{
    TUnitPairing pairing(Units(), {"A1", "A2"});
    // "abc" is refused because it does not match Pattern.
    EXPECT_EQ(pairing.Scan("abc", std::nullopt, "b").Kind, TScanKind::Refused) << "not the pattern";
    pairing.Want(0);
    pairing.Scan("AAAAAA", std::nullopt, "b");
    ASSERT_EQ(pairing.Take(0), "AAAAAA");
    // A code that a board holds is refused while the board holds it.
    TScanAnswer held = pairing.Scan("AAAAAA", std::nullopt, "b");
    EXPECT_EQ(held.Kind, TScanKind::Refused);
    EXPECT_NE(held.Text.find("уже у платы в гнезде A1"), std::string::npos) << held.Text;
    // Count with true marks the code passed in batch "b". After Release the code stays refused in
    // that batch but is accepted in another.
    pairing.Count("b", "AAAAAA", true);
    pairing.Release(0);
    TScanAnswer passed = pairing.Scan("AAAAAA", std::nullopt, "b");
    EXPECT_EQ(passed.Kind, TScanKind::Refused);
    EXPECT_NE(passed.Text.find("код уже записан в этой партии"), std::string::npos) << passed.Text;
    EXPECT_EQ(pairing.Scan("AAAAAA", std::nullopt, "other batch").Kind, TScanKind::Waiting);

    // With Reprogram set, a code already passed in the batch can be scanned again.
    TUnitEntry again = Units();
    again.Reprogram = true;
    TUnitPairing reprogramming(again, {"A1"});
    reprogramming.Count("b", "AAAAAA", true);
    EXPECT_EQ(reprogramming.Scan("AAAAAA", std::nullopt, "b").Kind, TScanKind::Waiting);
}

TEST(UnitPairing, BadgeIsNoUnitCode)
{
    // With codes Off, a badge is still recognised and returned in Code, while unit codes are
    // refused.
    TUnitPairing pairing(Units(TUnitCodeUse::Off), {"A1"});
    TScanAnswer badge = pairing.Scan("B0042", std::nullopt, "b");
    EXPECT_EQ(badge.Kind, TScanKind::Badge);
    EXPECT_EQ(badge.Code, "B0042");
    EXPECT_EQ(pairing.Scan("AAAAAA", std::nullopt, "b").Kind, TScanKind::Refused) << "the job takes no codes";
}

TEST(UnitPairing, AttemptsCountInTheirBatch)
{
    TUnitPairing pairing(Units(), {"A1"});
    // Attempts are numbered per batch and code from 1. A failed Count raises "b" to 2 and leaves
    // "c" at 1, and a failed attempt is not a pass.
    EXPECT_EQ(pairing.NextAttempt("b", "AAAAAA"), 1);
    pairing.Count("b", "AAAAAA", false);
    EXPECT_EQ(pairing.NextAttempt("b", "AAAAAA"), 2);
    EXPECT_EQ(pairing.NextAttempt("c", "AAAAAA"), 1);
    EXPECT_FALSE(pairing.PassedBefore("b", "AAAAAA"));
}

TEST(ScanFramer, CutsScansAtTheirEndsAndDropsHalfCodes)
{
    // Feed cuts at CR LF, LF and tab, and "DD" stays pending. One millisecond before ScanSilenceMs
    // nothing is cut and DueIn reports 1. At ScanSilenceMs the pending piece comes out marked
    // CutShort, and DueIn is -1 once nothing is pending.
    TScanFramer framer;
    auto scans = framer.Feed("AAA\r\nBBB\tCCC\nDD", 0);
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_EQ(scans[2].Scan, "CCC");
    EXPECT_TRUE(framer.Idle(ScanSilenceMs - 1).empty());
    EXPECT_EQ(framer.DueIn(ScanSilenceMs - 1), 1);
    auto cut = framer.Idle(ScanSilenceMs);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].Scan, "DD");
    EXPECT_TRUE(cut[0].CutShort);
    EXPECT_EQ(framer.DueIn(ScanSilenceMs), -1);
}

struct TCheckInCase {
    const char* Name;
    THookRun Run;
    TCheckInAnswer::TKind Kind;
    std::string Reason;
    int32_t Attempt;
};

TEST(CheckInAnswer, FollowsTheExitAndTheFirstLine)
{
    using K = TCheckInAnswer::TKind;
    // Exit 0 allows the board, and a numeric first line such as "3" becomes the attempt while
    // words leave it 0. Exit 1 refuses with the first line up to CR LF, or with a fixed reason
    // when there is no output. Any other exit, a timeout (even with output "3") and a failed start
    // all mean Down.
    const TCheckInCase cases[] = {
        {"AllowedPlain", {true, false, false, 0, "", ""}, K::Allowed, "", 0},
        {"AllowedAttempt", {true, false, false, 0, "", "3\nlog\n"}, K::Allowed, "", 3},
        {"AllowedWords", {true, false, false, 0, "", "ok\n"}, K::Allowed, "", 0},
        {"Refused", {true, false, false, 1, "", "unit passed at st-2\r\nmore"}, K::Refused, "unit passed at st-2", 0},
        {"RefusedSilently", {true, false, false, 1, "", ""}, K::Refused, "завод отказал плате", 0},
        {"OtherExit", {true, false, false, 2, "", "psql: no route"}, K::Down,
         "проверка завершилась с ошибкой (код выхода 2): psql: no route", 0},
        {"TimedOut", {true, true, false, -1, "", "3"}, K::Down, "проверка не ответила вовремя", 0},
        {"NotStarted", {false, false, false, 0, "нет файла", ""}, K::Down, "проверка не запустилась: нет файла", 0},
    };
    for (const TCheckInCase& c : cases) {
        // SCOPED_TRACE puts the case name on every failure inside the loop.
        SCOPED_TRACE(c.Name);
        TCheckInAnswer answer = CheckInAnswerOf(c.Run);
        EXPECT_EQ(answer.Kind, c.Kind);
        EXPECT_EQ(answer.Reason, c.Reason);
        EXPECT_EQ(answer.Attempt, c.Attempt);
    }
}
}   // namespace

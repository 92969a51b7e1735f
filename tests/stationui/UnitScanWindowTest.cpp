// A keyboard scanner in the station window: keys typed at a scanner's speed and ended by Enter are
// the station's wherever the focus is, while a person's typing in the crew fields stays theirs; a
// badge fills the operator; Crew=required marks the empty fields and holds the boards.
#include "tests/stationui/StationWindowFixture.h"

#include "stationui/CrewBar.h"
#include "stationui/KeyboardScanner.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fstream>

namespace {
// A scanner's keys back to back (no pause: a loaded machine never spreads them past the gap); a
// person's, a key every tenth of a second or slower.
constexpr int ScannerKeyMs = 0;
constexpr int PersonKeyMs = 3 * TKeyboardScanner::KeyGapMs;

void Scan(QWidget* focus, const QString& text)
{
    QTest::keyClicks(focus, text, Qt::NoModifier, ScannerKeyMs);
    QTest::keyClick(focus, Qt::Key_Return);
}
}   // namespace

TEST_F(StationWindowTest, CodeScannedWhileTheOperatorFieldHasFocusGoesToTheNextBoard)
{
    WriteStation({"A1"}, "UnitCode=required\nUnitPattern=[0-9A-Z]{6}\nOperator=Петров\nBatch=P-1\n");
    AddBoard("A1");
    TStationWindow& w = Open();
    TCrewBar& crew = *w.CrewBar;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    crew.OperatorEdit->setFocus();
    Scan(crew.OperatorEdit, QStringLiteral("AB1234"));
    EXPECT_EQ(Text(crew.OperatorEdit->text()), "Петров") << "the scan went into the field";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(w.ScanLabel->text()).find("AB1234") != std::string::npos; }, 5000))
        << Text(w.ScanLabel->text());
    EXPECT_NE(Text(w.ScanLabel->text()).find("ждёт плату"), std::string::npos) << Text(w.ScanLabel->text());
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    EXPECT_EQ(Tile("A1").View().Last.Unit, "AB1234");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(w.FirstPassLabel->text()) == "100,0 %"; }, 5000))
        << Text(w.FirstPassLabel->text());
}

TEST_F(StationWindowTest, PersonsTypingAndBatchTextScannedIntoItsFieldStayTheFields)
{
    WriteStation({"A1"}, "UnitCode=required\nUnitPattern=[0-9A-Z]{6}\nBadgePattern=B[0-9]{4}\n");
    AddBoard("A1");
    TStationWindow& w = Open();
    TCrewBar& crew = *w.CrewBar;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    crew.BatchEdit->setFocus();
    QTest::keyClicks(crew.BatchEdit, QStringLiteral("P-17"), Qt::NoModifier, PersonKeyMs);
    QTest::qWait(2 * TKeyboardScanner::KeyGapMs);
    EXPECT_EQ(Text(crew.BatchEdit->text()), "P-17");
    crew.BatchEdit->clear();
    Scan(crew.BatchEdit, QStringLiteral("2026/12-7"));   // not a unit's code: the batch's barcode
    EXPECT_EQ(Text(crew.BatchEdit->text()), "2026/12-7");
    EXPECT_EQ(w.Station().Crew().Batch, "2026/12-7");

    Scan(crew.BatchEdit, QStringLiteral("B0042"));   // a badge, whatever field has the focus
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(crew.OperatorEdit->text()) == "B0042"; }, 5000));
    EXPECT_EQ(Text(crew.BatchEdit->text()), "2026/12-7");
    EXPECT_EQ(w.Station().Crew().Operator, "B0042");
}

TEST_F(StationWindowTest, CrewRequiredMarksTheEmptyFieldsAndHoldsTheBoards)
{
    WriteStation({"A1"}, "Crew=required\n");
    AddBoard("A1");
    TStationWindow& w = Open();
    TCrewBar& crew = *w.CrewBar;
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Waiting));
    EXPECT_TRUE(crew.OperatorEdit->property("missing").toBool());
    EXPECT_TRUE(crew.BatchEdit->property("missing").toBool());
    EXPECT_NE(Text(w.StatusLabel->text()).find("укажите оператора и партию"), std::string::npos);
    crew.OperatorEdit->setText(QStringLiteral("Петров"));
    crew.BatchEdit->setText(QStringLiteral("P-3"));
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    EXPECT_FALSE(crew.OperatorEdit->property("missing").toBool());
    EXPECT_EQ(Tile("A1").View().Last.Batch, "P-3");
}

// The window counts units from the earlier shifts of its run log, as the command line does: a code
// that passed there in this batch is refused.
TEST_F(StationWindowTest, CodePassedInAnEarlierShiftOfTheBatchIsRefused)
{
    WriteStation({"A1"}, "UnitCode=required\nUnitPattern=[0-9A-Z]{6}\nOperator=Петров\nBatch=P-1\n");
    std::ofstream(Path("st.ini"), std::ios::app) << "[Record]\nLog=shift.jsonl\n";
    std::ofstream(Path("shift.jsonl")) << "{\"unit\":\"AB1234\",\"batch\":\"P-1\",\"outcome\":\"passed\"}\n";
    AddBoard("A1");
    TStationWindow& w = Open();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Scan(&w, QStringLiteral("AB1234"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Text(w.ScanLabel->text()).find("код уже записан в этой партии") != std::string::npos; }, 5000))
        << Text(w.ScanLabel->text());
}

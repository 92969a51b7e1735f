// The station window on a production floor: who works and which batch typed or scanned at the
// top and locked while boards work, each slot's count and the flag of one that keeps failing, and
// a locked job said in the job's box.
#include "tests/stationui/StationWindowFixture.h"

#include "station/SlotTally.h"
#include "station/StationTexts.h"
#include "stationui/CrewBar.h"
#include "util/Sha256.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fstream>

namespace {
constexpr uint8_t ProgramBlock = 0xC9;
}   // namespace

// A scanner types the code and Enter: the next field, never the window's close. The fields take no
// keys while a board works, and its record has them as they stood at its start.
TEST_F(StationWindowTest, CrewIsScannedIntoRecordsAndLockedWhileBoardsWork)
{
    WriteStation({"A1"}, "Operator=Петров\n");
    AddBoard("A1").AddFault({ProgramBlock, 100, -1, FaultKind::Silent, 0});
    TStationWindow& w = Open();
    TCrewBar& crew = *w.CrewBar;
    EXPECT_EQ(Text(crew.OperatorEdit->text()), "Петров");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    crew.OperatorEdit->setFocus();
    crew.OperatorEdit->selectAll();
    QTest::keyClicks(crew.OperatorEdit, QStringLiteral("Sidorov 0042"));
    QTest::keyClick(crew.OperatorEdit, Qt::Key_Return);
    EXPECT_TRUE(crew.BatchEdit->hasFocus());
    QTest::keyClicks(crew.BatchEdit, QStringLiteral("P-17"));
    QTest::keyClick(crew.BatchEdit, Qt::Key_Return);
    EXPECT_TRUE(w.isVisible()) << "Enter closed the window";
    EXPECT_TRUE(user.Boxes.empty());
    EXPECT_EQ(w.Station().Crew().Operator, "Sidorov 0042");
    EXPECT_EQ(w.Station().Crew().Batch, "P-17");

    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Working));
    EXPECT_TRUE(crew.OperatorEdit->isReadOnly());
    EXPECT_TRUE(crew.LockLabel->isVisibleTo(&w));
    QTest::keyClicks(crew.BatchEdit, QStringLiteral("X"));
    EXPECT_EQ(Text(crew.BatchEdit->text()), "P-17");
    Pull("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Idle));
    EXPECT_FALSE(crew.OperatorEdit->isReadOnly());
    const TBoardRecord& record = Tile("A1").View().Last;
    EXPECT_EQ(record.Operator, "Sidorov 0042");
    EXPECT_EQ(record.Batch, "P-17");
}

// FlagAfter=2: the tile counts its boards, flags the slot at the second failure in a row and drops
// the flag at the next good board; the slot's log says both, and each failure once.
TEST_F(StationWindowTest, TileCountsItsBoardsAndFlagsASlotThatKeepsFailing)
{
    WriteStation({"A1"}, "FlagAfter=2\n");
    AddBoard("A1").AddFault({ProgramBlock, 1, -1, FaultKind::Bad, 0});
    TStationWindow& w = Open();
    TSlotTile& tile = Tile("A1");
    for (int board = 1; board <= 2; ++board) {
        EXPECT_FALSE(tile.FlagLabel->isVisibleTo(&w)) << "before failed board " << board;
        Plug("A1");
        ASSERT_TRUE(WaitState("A1", TSlotState::Failed));
        Pull("A1");
        ASSERT_TRUE(WaitState("A1", TSlotState::Idle));
    }
    EXPECT_EQ(Text(tile.CountsLabel->text()), "годных 0, брак 2");
    EXPECT_TRUE(tile.FlagLabel->isVisibleTo(&w));
    EXPECT_NE(Text(tile.FlagLabel->text()).find(SlotFlagText), std::string::npos) << Text(tile.FlagLabel->text());

    Board("A1").ClearFaults();
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    EXPECT_FALSE(tile.FlagLabel->isVisibleTo(&w));
    EXPECT_EQ(Text(tile.CountsLabel->text()), "годных 1, брак 2");

    // The slot's log: each failure once, the flag where it was raised and where it was cleared.
    std::string log = Log("A1");
    auto count = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Программирование было выполнено с ошибками!"), 2u) << log;
    EXPECT_EQ(count("Плата не будет записана снова"), 2u) << log;   // the record's own line, once a board
    EXPECT_EQ(count("брак, "), 2u) << log;
    EXPECT_EQ(count("ВНИМАНИЕ: брак 2 раза подряд: " + std::string(SlotFlagText)), 1u) << log;
    EXPECT_EQ(count(FlagClearedLine), 1u) << log;
    EXPECT_LT(log.find("ВНИМАНИЕ"), log.find("годна, ")) << log;
    EXPECT_LT(log.find("годна, "), log.find(FlagClearedLine)) << log;
}

TEST_F(StationWindowTest, LockedJobIsSaidInTheJobsBox)
{
    std::vector<uint8_t> bytes(9747, 0x5A);
    std::ofstream(Path("board.bin"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 9747);
    WriteStation({"A1"}, "Firmware=board.bin\nFirmwareSha256=" + Sha256Hex(bytes) + "\n");
    TStationWindow& w = Open(false);
    EXPECT_NE(Text(w.FirmwareLabel->text()).find("закреплено"), std::string::npos) << Text(w.FirmwareLabel->text());
}

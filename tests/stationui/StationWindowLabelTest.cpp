// The window's labels: a printer that refuses is said in the slot's log and on its tile, the board
// passing all the same, and the slot's log prints the label again once the printer is back.
#include "stationui/SlotLogWindow.h"
#include "tests/labels/LabelListener.h"
#include "tests/stationui/StationWindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <fstream>

TEST_F(StationWindowTest, SlotLogSaysALabelNotPrintedAndPrintsItAgain)
{
    int port = ClosedPort();
    WriteStation({"A1"});
    std::ofstream(Path("st.ini"), std::ios::app) << LabelSections(port);
    AddBoard("A1");
    TStationWindow& w = Open();
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log("A1").find("не напечатана") != std::string::npos; }, 15000))
        << Log("A1");
    // The tile says it after the last board: whole in the tooltip where the tile cuts it.
    auto lastBoard = [&] {
        QLabel* last = Tile("A1").LastLabel;
        return Text(last->toolTip().isEmpty() ? last->text() : last->toolTip());
    };
    EXPECT_NE(lastBoard().find("этикетка не напечатана"), std::string::npos) << lastBoard();

    TLabelListener printer(port);
    ASSERT_TRUE(printer.Ok());
    Tile("A1").LogButton->click();
    auto* log = w.findChild<TSlotLogWindow*>();
    ASSERT_NE(log, nullptr);
    ASSERT_FALSE(log->ReprintButton->isHidden()) << "offered where the station prints labels";
    log->ReprintButton->click();
    EXPECT_EQ(printer.Labels(1, 10000).size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log("A1").find("напечатана снова") != std::string::npos; }, 5000))
        << Log("A1");
    EXPECT_NE(lastBoard().find("этикетка напечатана"), std::string::npos) << lastBoard();
}

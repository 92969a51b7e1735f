// The station window over simulated boards: tiles follow the boards plugged in, programmed and
// pulled out, the counters follow the boards, a slot's log says what happened, closing asks while
// boards work, and sixteen slots' progress never floods the window's thread.
#include "tests/stationui/StationWindowFixture.h"

#include "station/StationJob.h"
#include "stationui/SlotLogWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <fstream>
#include <thread>

namespace {
constexpr uint8_t ProgramBlock = 0xC9;

// From the 100th of its 304 program blocks on (a third of the way) the board stays silent: its job
// keeps waiting for replies, its gauge at 33%.
constexpr size_t StallBlock = 100;
void StallAtAThird(TBoardSim& sim)
{
    sim.AddFault({ProgramBlock, static_cast<int>(StallBlock), -1, FaultKind::Silent, 0});
}

size_t ProgramBlocksHeard(const TBoardSim& sim)
{
    size_t count = 0;
    for (const WireRecord& r : sim.WireLog()) count += r.FromProgram && r.Valid && r.Command() == ProgramBlock;
    return count;
}
}   // namespace

TEST_F(StationWindowTest, TilesFollowBoardsPluggedProgrammedAndPulled)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    AddBoard("A2");
    TStationWindow& w = Open();
    EXPECT_EQ(Tile("A1").State(), TSlotState::Idle);
    EXPECT_EQ(Text(Tile("A1").StateLabel->text()), "ожидание");
    EXPECT_EQ(Text(w.PassedLabel->text()), "0");
    EXPECT_EQ(Text(w.YieldLabel->text()), "—");

    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed)) << Text(Tile("A1").StateLabel->text());
    EXPECT_EQ(Text(Tile("A1").StateLabel->text()), "годна");
    EXPECT_NE(Text(Tile("A1").LastLabel->text()).find("последняя: годна"), std::string::npos);
    EXPECT_EQ(Tile("A2").State(), TSlotState::Idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(w.PassedLabel->text()) == "1"; }, 2000));
    EXPECT_EQ(Text(w.FailedLabel->text()), "0");
    EXPECT_EQ(Text(w.YieldLabel->text()), "100,0 %");
    // The log tells the board's way through the slot, in order.
    std::string log = Log("A1");
    size_t settling = log.find("плата вставлена"), working = log.find("работа"), step = log.find("Программирование"),
           passed = log.find("годна");
    ASSERT_NE(passed, std::string::npos) << log;
    EXPECT_LT(settling, working) << log;
    EXPECT_LT(working, step) << log;
    EXPECT_LT(step, passed) << log;

    // Left in, it is not programmed again; pulled out, the slot is free; plugged in again, programmed again.
    QTest::qWait(300);
    EXPECT_EQ(Tile("A1").State(), TSlotState::Passed);
    Pull("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Idle, 5000));
    EXPECT_NE(Text(Tile("A1").LastLabel->text()).find("годна"), std::string::npos) << "the last board stays said";
    EXPECT_TRUE(Tile("A1").LinesLabel->text().isEmpty()) << "a good board's lines go with it";
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Working, 5000));
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(w.PassedLabel->text()) == "2"; }, 2000));
    EXPECT_EQ(Tile("A2").State(), TSlotState::Idle);
}

TEST_F(StationWindowTest, FailingBoardIsShownAndCountedOthersUnaffected)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1").AddFault({ProgramBlock, 1, -1, FaultKind::Bad, 0});
    AddBoard("A2");
    TStationWindow& w = Open();
    Plug("A1");
    Plug("A2");
    ASSERT_TRUE(WaitState("A1", TSlotState::Failed));
    ASSERT_TRUE(WaitState("A2", TSlotState::Passed));
    EXPECT_EQ(Text(Tile("A1").StateLabel->text()), "брак");
    std::string lines = Text(Tile("A1").LinesLabel->toolTip());
    EXPECT_NE(lines.find("пока её не извлекут"), std::string::npos) << lines;
    EXPECT_FALSE(Tile("A1").LinesLabel->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(w.FailedLabel->text()) == "1"; }, 2000));
    EXPECT_EQ(Text(w.PassedLabel->text()), "1");
    EXPECT_EQ(Text(w.YieldLabel->text()), "50,0 %");
    EXPECT_NE(Log("A1").find("брак"), std::string::npos) << Log("A1");
}

TEST_F(StationWindowTest, BoardPulledMidJobFailsOthersFinish)
{
    WriteStation({"A1", "A2"});
    StallAtAThird(AddBoard("A1"));
    AddBoard("A2");
    Open();
    Plug("A1");
    Plug("A2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProgramBlocksHeard(Board("A1")) >= StallBlock; }, 20000));
    ASSERT_TRUE(WaitState("A1", TSlotState::Working, 1000));
    Pull("A1");
    // The board failed and its slot is free again at once: the tile waits for the next board and
    // says what became of the last one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tile("A1").View().HasResult; }, 5000));
    EXPECT_FALSE(Tile("A1").View().Last.Passed());
    EXPECT_TRUE(WaitState("A1", TSlotState::Idle, 5000));
    EXPECT_NE(Text(Tile("A1").LastLabel->text()).find("последняя: брак"), std::string::npos);
    // One text whoever sees the board go first, the station's watch or the link itself, with where
    // it was: 99 of 304 blocks acknowledged.
    std::string lines = Text(Tile("A1").LinesLabel->toolTip());
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Плата извлечена во время работы: Программирование, 32%.") << lines;
    ASSERT_TRUE(WaitState("A2", TSlotState::Passed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(window->FailedLabel->text()) == "1"; }, 2000));
    EXPECT_EQ(Text(window->PassedLabel->text()), "1");
}

TEST_F(StationWindowTest, WorkingTileShowsStepAndGauge)
{
    WriteStation({"A1"});
    // At the line's own pace, so that the transfer runs long enough to be measured however fast
    // the machine is.
    SimOptions paced;
    paced.Pace = true;
    StallAtAThird(AddBoard("A1", paced));
    Open();
    Plug("A1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tile("A1").Gauge->value() >= 30; }, 20000));
    EXPECT_EQ(Tile("A1").State(), TSlotState::Working);
    EXPECT_TRUE(Tile("A1").Gauge->isVisible());
    // The rate of the last few seconds, while the stall is recent.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Text(Tile("A1").RateLabel->text()).find("Б/с") != std::string::npos; }, 10000))
        << Text(Tile("A1").RateLabel->text());
    EXPECT_EQ(Text(Tile("A1").StateLabel->text()), "работа");
    // The step with its stage: the firmware, then its verification.
    EXPECT_EQ(Text(Tile("A1").StepLabel->text()), "Программирование, этап 1 из 2");
    EXPECT_EQ(Text(Tile("A1").Gauge->text()), std::to_string(Tile("A1").Gauge->value()) + "%");
    // Stalled, the tile says that it waits for the board and how long it has waited.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Text(Tile("A1").LinesLabel->toolTip()).find("Ждём ответа платы: ") != std::string::npos; }, 10000))
        << Text(Tile("A1").LinesLabel->toolTip());
}

TEST_F(StationWindowTest, ClosingWhileBoardsWorkAsksThenStopsTheStation)
{
    WriteStation({"A1", "A2"});
    StallAtAThird(AddBoard("A1"));
    AddBoard("A2");
    TStationWindow& w = Open();
    Plug("A1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProgramBlocksHeard(Board("A1")) >= StallBlock; }, 20000));
    ASSERT_TRUE(WaitState("A1", TSlotState::Working, 1000));

    user.Answers = {TAnswer::No};
    w.close();
    ASSERT_EQ(user.Boxes.size(), 1u);
    EXPECT_EQ(user.Boxes[0].Caption, "Внимание!");
    EXPECT_NE(user.Boxes[0].Text.find("Остановить станцию"), std::string::npos) << user.Boxes[0].Text;
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Station().Slot(0).State, TSlotState::Working) << "No leaves the board at work";

    user.Answers = {TAnswer::Yes};
    w.close();
    EXPECT_FALSE(w.isVisible());
    TSlotView a1 = w.Station().Slot(0);
    ASSERT_TRUE(a1.HasResult);
    EXPECT_EQ(a1.Last.Outcome, TOutcome::Stopped);
    EXPECT_EQ(a1.State, TSlotState::Stopped);
    EXPECT_EQ(a1.Lines.front(), "Работа остановлена: Программирование, 32%.");
    EXPECT_EQ(w.Station().Counters().Stopped, 1);
    // Stopped: a board plugged in now is left alone.
    Plug("A2");
    QTest::qWait(300);
    EXPECT_EQ(w.Station().Slot(1).State, TSlotState::Idle);
}

// A job that stores a loader block says in the job's box what becomes of a loader that is not
// formatted; one that stores none says nothing there.
TEST_F(StationWindowTest, JobsBoxWarnsOfWhatTheJobWouldFail)
{
    const std::pair<const char*, const char*> jobs[] = {
        {"LoaderBlock=1\nLoaderName=Смена\nFormatLoader=no\n", "каждая новая плата"}, {"", nullptr}};
    for (const auto& [lines, said] : jobs) {
        WriteStation({"A1"}, lines);
        TStationWindow& w = Open(false);
        EXPECT_EQ(w.WarningLabel->isVisibleTo(&w), said != nullptr) << lines;
        if (said) {
            EXPECT_NE(Text(w.WarningLabel->text()).find(said), std::string::npos) << Text(w.WarningLabel->text());
        }
        window.reset();
    }
}

// Closing with no board at work ends the shift only when the operator says so; the shift's
// summary is shown as the window closes.
TEST_F(StationWindowTest, ClosingWithNoBoardAtWorkAsksToEndTheShift)
{
    WriteStation({"A1"});
    AddBoard("A1");
    TStationWindow& w = Open();
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    user.Answers = {TAnswer::No};
    w.close();
    ASSERT_EQ(user.Boxes.size(), 1u);
    EXPECT_EQ(user.Boxes[0].Kind, TBoxKind::AskDefaultNo);
    EXPECT_NE(user.Boxes[0].Text.find("Закончить смену"), std::string::npos) << user.Boxes[0].Text;
    EXPECT_TRUE(w.isVisible());

    user.Answers = {TAnswer::Yes};
    w.close();
    ASSERT_EQ(user.Boxes.size(), 3u);
    EXPECT_EQ(user.Boxes[2].Caption, "Итог смены");
    EXPECT_NE(user.Boxes[2].Text.find("Смена окончена: годных 1, брак 0"), std::string::npos) << user.Boxes[2].Text;
    EXPECT_FALSE(w.isVisible());
}

TEST_F(StationWindowTest, SlotLogOnDemandFollowsTheSlot)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    TStationWindow& w = Open();
    QTest::mouseDClick(&Tile("A1"), Qt::LeftButton);
    auto* log = qobject_cast<TSlotLogWindow*>(QApplication::activeWindow());
    if (!log) log = w.findChild<TSlotLogWindow*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(Text(log->windowTitle()), "Журнал гнезда A1");
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Text(log->LogText->toPlainText()).find("годна") != std::string::npos; }, 2000))
        << Text(log->LogText->toPlainText());
    EXPECT_EQ(Text(log->LogText->toPlainText()), Log("A1"));
    // Its button shows the same window, not a second one.
    Tile("A1").LogButton->click();
    EXPECT_EQ(w.findChildren<TSlotLogWindow*>().size(), 1u);
    Tile("A2").LogButton->click();
    EXPECT_EQ(w.findChildren<TSlotLogWindow*>().size(), 2u);
}

// Sixteen slots' transfers reported as fast as the station's threads can: the window's thread is
// asked to draw a few times, not once per report, and draws each slot's last report.
TEST_F(StationWindowTest, ProgressOfSixteenSlotsIsCoalesced)
{
    std::vector<std::string> sixteen;
    for (int i = 1; i <= 16; ++i) sixteen.push_back("S" + std::to_string(i));
    WriteStation(sixteen);
    TStationWindow& w = Open(false);
    struct TCountCalls : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MetaCall) ++Calls;
            return false;
        }
        int Calls = 0;
    } counter;
    w.installEventFilter(&counter);

    constexpr int Reports = 2000;
    std::atomic<int> done = 0;
    std::vector<std::thread> threads;
    for (size_t slot = 0; slot < 16; ++slot) {
        threads.emplace_back([&w, &done, slot] {
            TSlotView view = w.Station().Slot(slot);
            view.State = TSlotState::Working;
            w.View().SlotChanged(slot, TSlotEvent::State, view);
            view.Step = "Программирование";
            w.View().SlotChanged(slot, TSlotEvent::Step, view);
            for (int i = 1; i <= Reports; ++i) {
                view.Percent = i * 100 / Reports;
                view.Rate = 1000 + i;
                w.View().SlotChanged(slot, TSlotEvent::Progress, view);
            }
            ++done;
        });
    }
    // The window's thread draws meanwhile, as it would.
    while (done < 16) QApplication::processEvents();
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
        return std::all_of(w.Tiles.begin(), w.Tiles.end(), [](TSlotTile* t) { return t->Gauge->value() == 100; });
        },
        5000));
    EXPECT_LT(counter.Calls, 16 * Reports / 20) << "one drawing per report floods the window";
    for (const std::string& label : sixteen) {
        EXPECT_EQ(Text(Tile(label).StepLabel->text()), "Программирование");
        // Progress is drawn, not logged: the log holds the state and the step.
        EXPECT_EQ(window->SlotLog(static_cast<size_t>(&label - &sixteen[0])).size(), 2);
    }
}

// Boards already in their slots when the window opens are listed in a question; No (the default)
// leaves them until pulled out and plugged in again, Yes programs them.
TEST_F(StationWindowTest, BoardsFoundAtTheStartAreProgrammedOnlyWhenAsked)
{
    WriteStation({"A1", "A2", "A3"});
    for (const char* slot : {"A1", "A2", "A3"}) AddBoard(slot);
    Plug("A1");
    Plug("A3");
    user.Answers = {TAnswer::No};
    Open();
    ASSERT_EQ(user.Boxes.size(), 1u);
    EXPECT_EQ(user.Boxes[0].Kind, TBoxKind::AskDefaultNo);
    EXPECT_NE(user.Boxes[0].Text.find("В гнёздах уже есть платы: A1, A3."), std::string::npos) << user.Boxes[0].Text;
    ASSERT_TRUE(WaitState("A1", TSlotState::Present, 5000));
    ASSERT_TRUE(WaitState("A3", TSlotState::Present, 5000));
    EXPECT_EQ(Text(Tile("A1").StateLabel->text()), "не записана");
    EXPECT_NE(Text(Tile("A1").LinesLabel->toolTip()).find("извлеките плату и вставьте снова"), std::string::npos);
    QTest::qWait(300);
    EXPECT_TRUE(Board("A1").WireLog().empty()) << "a board left alone was spoken to";
    Pull("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Idle, 5000));
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    EXPECT_EQ(Tile("A3").State(), TSlotState::Present);

    window.reset();
    user.Answers = {TAnswer::Yes};
    Open();
    ASSERT_EQ(user.Boxes.size(), 2u);
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    ASSERT_TRUE(WaitState("A3", TSlotState::Passed));
    EXPECT_EQ(Tile("A2").State(), TSlotState::Idle);
}

// A record the hook refuses waits in the spool beside the run log, and the counters say so.
TEST_F(StationWindowTest, RecordsTheHookRefusesAreShownWaiting)
{
    WriteStation({"A1"}, "[Record]\nLog=" + Path("run.log") + "\nOnResult=exit 1\n");
    AddBoard("A1");
    TStationWindow& w = Open();
    EXPECT_TRUE(w.WaitingLabel->isHidden());
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.WaitingLabel->isHidden(); }, 5000));
    EXPECT_EQ(Text(w.WaitingLabel->text()), "Записей ждут отправки: 1");
    std::ifstream spool(Path("run.log.spool"));
    std::string line;
    ASSERT_TRUE(std::getline(spool, line));
    EXPECT_NE(line.find("\"slot\":\"A1\""), std::string::npos) << line;
}

// The reason a board's record gives, in this process's station core: a failure in the loader's
// part says that part, why and what to do; a board stopped by the end of the shift or pulled out
// says the step and percentage where it was, and nothing is sent after the exchange under way.
#include "station/Station.h"
#include "station/StationJob.h"

#include "loader/BlockStore.h"
#include "serial/Clock.h"
#include "tests/common/RequestLog.h"
#include "tests/common/StationBench.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace {
using namespace std::chrono_literals;

constexpr double Speedup = 5;   // the boards' quiet second after the break-in stays inside the pause
constexpr uint8_t ProgramBlock = 0xC9;
constexpr uint8_t LoaderFlashWrite = 0xA6;
// The 21st program block is under way when the test acts: 20 blocks of 304 acknowledged, 6 %.
constexpr int HeldBlock = 21;
constexpr const char* HeldAt = "Программирование, 6%.";

// Keeps the first board's end, the steps the slot went through and the messages it showed (their
// lines joined); a test waits for the end or a step.
class TBoardObserver : public TStationObserver {
public:
    void SlotChanged(size_t, TSlotEvent event, const TSlotView& view) override
    {
        std::lock_guard guard(lock_);
        if (event == TSlotEvent::Step) steps_.push_back(view.Step);
        if (event == TSlotEvent::Message) {
            std::string text;
            for (const std::string& line : view.Lines) text += (text.empty() ? "" : "\n") + line;
            messages_.push_back(text);
        }
        changed_.notify_all();
    }
    void BoardFinished(size_t, const TSlotView& view, const TStationCounters&) override
    {
        std::lock_guard guard(lock_);
        if (!board_) board_ = view;
        changed_.notify_all();
    }
    TSlotView WaitBoard()
    {
        std::unique_lock guard(lock_);
        EXPECT_TRUE(changed_.wait_for(guard, 60s, [this] { return board_.has_value(); })) << "no board ended";
        return board_.value_or(TSlotView{});
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard guard(lock_);
        return messages_;
    }
    bool WaitStep(const std::string& step)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 30s,
                                 [&] { return std::find(steps_.begin(), steps_.end(), step) != steps_.end(); });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> steps_;
    std::vector<std::string> messages_;
    std::optional<TSlotView> board_;
};

class StationReasonTest : public testing::Test, protected TStationBench {
protected:
    StationReasonTest() : TStationBench("flasher-station-reason-", Speedup) {}

    // One slot "A" with its board; `jobLines` in [Job].
    void Prepare(const std::string& jobLines = {})
    {
        WriteStation({"A"}, jobLines);
        AddBoard("A");
        file = ReadStation();
        ASSERT_EQ(ReasonOf(job.Load(file.Job)), "");
        station = std::make_unique<TStation>(file, job, observer);
    }
    void TearDown() override
    {
        if (station) station->Stop();
    }
    // What the program sent after the held program block's request: nothing, when the work ended
    // with the exchange under way.
    std::vector<uint8_t> RequestsAfterTheHeldBlock() const
    {
        std::vector<uint8_t> after;
        int blocks = 0;
        for (const WireRecord& request : Requests(Board("A"))) {
            if (blocks >= HeldBlock) after.push_back(request.Command());
            blocks += request.Command() == ProgramBlock;
        }
        return after;
    }
    void HoldBlockReply() { Board("A").AddFault({ProgramBlock, HeldBlock, 1, FaultKind::Late, 400 * int(Speedup)}); }
    void AwaitHeldBlock() const
    {
        ASSERT_EQ(AwaitRequests(Board("A"), HeldBlock, ProgramBlock, 30s).size(), size_t(HeldBlock));
    }

    TStationFile file;
    TStationJob job;
    TBoardObserver observer;
    std::unique_ptr<TStation> station;
};

// A formatted store written straight into the board's flash: a valid directory, every block empty.
void WriteFormattedStore(TBoardSim& sim)
{
    LoaderDirectory reference, primary;
    BuildDirectory(reference);
    MakePrimaryCopy(primary, reference);
    sim.WriteFlashBytes(PrimaryDirectoryAddress, {primary.Bytes.begin(), primary.Bytes.end()});
    sim.WriteFlashBytes(ReferenceDirectoryAddress, {reference.Bytes.begin(), reference.Bytes.end()});
}

struct TLoaderCase {
    const char* Name;
    const char* JobLines;
    std::function<void(TBoardSim&)> Prepare;   // the board's loader before it is plugged in
    bool LoaderSilent;
    TOutcome Outcome;
    const char* FirstLine;
    TFailure Failure;
};

class LoaderReason : public StationReasonTest, public testing::WithParamInterface<TLoaderCase> {};

TEST_P(LoaderReason, SaysTheLoadersPartWhyAndWhatToDo)
{
    const TLoaderCase& c = GetParam();
    Prepare(std::string("LoaderBlock=2\nLoaderName=Смена 1\n") + c.JobLines);
    if (c.Prepare) c.Prepare(Board("A"));
    Board("A").SetLoaderOn(!c.LoaderSilent);
    ASSERT_EQ(ReasonOf(station->Start()), "");
    Plug("A");
    if (c.LoaderSilent) {
        // A test about the loader's silence: its handshakes time out quickly once the programming,
        // whose replies keep their length, is over.
        ASSERT_TRUE(observer.WaitStep("Подключение к загрузчику"));
        Clock::SetScale(Speedup, 100);
    }
    TSlotView board = observer.WaitBoard();
    EXPECT_EQ(board.State, TSlotState::Failed);
    EXPECT_EQ(board.Last.Outcome, c.Outcome) << board.Last.Text;
    EXPECT_STREQ(FailureCode(board.Last.Failure), FailureCode(c.Failure));
    ASSERT_FALSE(board.Lines.empty());
    EXPECT_EQ(board.Lines.front(), c.FirstLine) << board.Last.Text;
    EXPECT_EQ(board.Last.Text.find("Программирование завершено!"), std::string::npos) << board.Last.Text;
    EXPECT_EQ(board.Lines.back(), "Плата не будет записана снова, пока её не извлекут и не вставят в гнездо.");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderReason,
    testing::Values(
        TLoaderCase{"Silent", "", nullptr, true, TOutcome::LinkLost,
                    "Блок загрузчика №2 не записан: загрузчик не отвечает.", TFailure::LoaderNoAnswer},
        TLoaderCase{"NewBoardWithFormatLoaderNo", "FormatLoader=no\n", nullptr, false, TOutcome::Declined,
                    "Блок загрузчика №2 не записан: загрузчик не форматирован, а в файле станции FormatLoader=no.", TFailure::LoaderBlank},
        TLoaderCase{"UnformattedButNotBlank", "",
                    [](TBoardSim& sim) { sim.WriteFlashBytes(PrimaryDirectoryAddress, {0, 0, 0, 0}); }, false,
                    TOutcome::Declined,
                    "Блок загрузчика №2 не записан: загрузчик не форматирован, но и не чист: в нём могут быть "
                    "чужие данные.", TFailure::LoaderUnformatted},
        TLoaderCase{"Damaged", "",
                    [](TBoardSim& sim) {
                        WriteFormattedStore(sim);
                        sim.WriteFlashBytes(ReferenceDirectoryAddress + DirectorySumAOffset, {0x5A});
                    }, false, TOutcome::Declined,
                    "Блок загрузчика №2 не записан: данные в загрузчике повреждены, в нём могут быть нужные блоки.", TFailure::LoaderDamaged},
        TLoaderCase{"BlockWriteFails", "",
                    [](TBoardSim& sim) {
                        WriteFormattedStore(sim);
                        sim.AddFault({LoaderFlashWrite, 1, -1, FaultKind::Bad, 0});
                    }, false, TOutcome::LinkLost,
                    "Блок загрузчика №2 не записан: загрузчик не принял данные блока.", TFailure::BlockWriteFailed}),
    [](const testing::TestParamInfo<TLoaderCase>& info) { return info.param.Name; });
// clang-format on

// A new board's loader is blank: without FormatLoader the station formats it and stores the
// block. The slot shows the questions it answered itself with their answers, never as if they
// waited for the operator.
TEST_F(StationReasonTest, BlankLoaderIsFormattedWithoutFormatLoader)
{
    Prepare("LoaderBlock=2\nLoaderName=Смена 1\n");
    ASSERT_EQ(ReasonOf(station->Start()), "");
    Plug("A");
    TSlotView board = observer.WaitBoard();
    EXPECT_EQ(board.State, TSlotState::Passed) << board.Last.Text;
    EXPECT_NE(board.Last.Text.find("Блок №2 записан: «Смена 1»."), std::string::npos) << board.Last.Text;
    std::vector<std::string> asked = observer.Messages();
    for (const char* answered : {"Загрузчик не форматирован! Отформатировать загрузчик?\nСтанция ответила «Да».",
                                 "Записать данные в блок №2?\nСтанция ответила «Да»."})
        EXPECT_NE(std::find(asked.begin(), asked.end(), answered), asked.end()) << answered;
}

// A board that answers "BAD" says so by its code, with where it was.
TEST_F(StationReasonTest, ABadAnswerHasItsCodeAndWhereItWas)
{
    Prepare();
    Board("A").AddFault({ProgramBlock, 3, -1, FaultKind::Bad, 0});
    ASSERT_EQ(ReasonOf(station->Start()), "");
    Plug("A");
    TSlotView board = observer.WaitBoard();
    EXPECT_EQ(board.Last.Outcome, TOutcome::BoardBad) << board.Last.Text;
    EXPECT_EQ(board.Last.Failure, TFailure::BadAnswer) << board.Last.Text;
    EXPECT_EQ(board.Last.Step, "Программирование");
    EXPECT_GE(board.Last.Percent, 0);
}

// Ctrl-C raises the shift's flag from a signal handler: the board's link sees it at once, ends
// the exchange under way and sends nothing more, before anyone calls Stop. The record says where.
TEST_F(StationReasonTest, ShiftsEndStopsTheBoardAfterTheExchangeUnderWay)
{
    Prepare();
    std::atomic<bool> shiftEnd{false};
    station->EndShiftOn(&shiftEnd);
    HoldBlockReply();
    ASSERT_EQ(ReasonOf(station->Start()), "");
    Plug("A");
    AwaitHeldBlock();
    shiftEnd = true;
    TSlotView board = observer.WaitBoard();
    EXPECT_EQ(board.State, TSlotState::Stopped);
    EXPECT_EQ(board.Last.Outcome, TOutcome::Stopped);
    EXPECT_EQ(board.Last.Failure, TFailure::Stopped);
    EXPECT_EQ(board.Last.Step, "Программирование");
    EXPECT_EQ(board.Last.Percent, 6);
    ASSERT_FALSE(board.Lines.empty());
    EXPECT_EQ(board.Lines.front(), std::string("Работа остановлена: ") + HeldAt) << board.Last.Text;
    EXPECT_EQ(RequestsAfterTheHeldBlock(), std::vector<uint8_t>{}) << "sent after the stop's exchange";
    station->Stop();
    EXPECT_EQ(station->Counters().Stopped, 1);
    EXPECT_EQ(station->Counters().Total(), 0);
}

// A board pulled out mid-job has one text with the step and percentage where it was, whether its
// link finds the port gone first or the watcher sees its socket empty first.
struct TPullCase {
    const char* Name;
    bool LinkFirst;   // the line hangs up under the held block; else the socket's name goes first
};

class PulledBoard : public StationReasonTest, public testing::WithParamInterface<TPullCase> {};

TEST_P(PulledBoard, HasOneTextWithWhereItWas)
{
    Prepare();
    if (GetParam().LinkFirst) Board("A").AddFault({ProgramBlock, HeldBlock, 1, FaultKind::HangUp, 0});
    else HoldBlockReply();
    ASSERT_EQ(ReasonOf(station->Start()), "");
    Plug("A");
    AwaitHeldBlock();
    if (!GetParam().LinkFirst) std::filesystem::remove(SlotPath("A"));
    TSlotView board = observer.WaitBoard();
    EXPECT_EQ(board.Last.Outcome, TOutcome::LinkLost);
    EXPECT_EQ(board.Last.Failure, TFailure::Pulled);
    EXPECT_EQ(board.Last.Text, std::string("Плата извлечена во время работы: ") + HeldAt +
                                   "\nЕсли запись программы уже началась, табло осталось без рабочей программы: "
                                   "вставьте плату снова.");
    EXPECT_EQ(RequestsAfterTheHeldBlock(), std::vector<uint8_t>{});
}

INSTANTIATE_TEST_SUITE_P(WhicheverFirst, PulledBoard,
                         testing::Values(TPullCase{"LinkFirst", true}, TPullCase{"WatcherFirst", false}),
                         [](const testing::TestParamInfo<TPullCase>& info) { return info.param.Name; });
}   // namespace

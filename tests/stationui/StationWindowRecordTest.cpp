// The station window keeps the command line's record: the station file's run log gets a line per
// board with the same fields and the summary when the window closes; the hook gets each line.
#include "tests/stationui/StationWindowFixture.h"

#include "tests/common/JsonLine.h"

#include <QLabel>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <fstream>
#include <thread>

namespace {
std::vector<std::string> FileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> KeysOf(const JsonObject& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object) keys.push_back(key);
    return keys;
}
}   // namespace

TEST_F(StationWindowTest, ShiftIsRecordedAsTheCommandLineRecordsIt)
{
    WriteStation({"A1", "A2"});
    std::ofstream(Path("st.ini"), std::ios::app) << "[Record]\nLog=run.log\nOnResult=cat >> records.jsonl\n";
    AddBoard("A1").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    AddBoard("A2");
    TStationWindow& w = Open();
    Plug("A1");
    Plug("A2");
    ASSERT_TRUE(WaitState("A1", TSlotState::Failed));
    ASSERT_TRUE(WaitState("A2", TSlotState::Passed));
    user.Answers = {TAnswer::Yes};   // end the shift
    w.close();
    ASSERT_EQ(user.Boxes.size(), 2u);
    EXPECT_EQ(user.Boxes[1].Caption, "Итог смены");
    EXPECT_NE(user.Boxes[1].Text.find("годных 1, брак 1"), std::string::npos) << user.Boxes[1].Text;
    EXPECT_NE(user.Boxes[1].Text.find("Журнал смены: " + Path("run.log")), std::string::npos) << user.Boxes[1].Text;
    // The report opens from the box: a link to the file beside the run log.
    std::string link = "<a href=\"" + QUrl::fromLocalFile(QString::fromStdString(Path("run.html"))).toString().toStdString() +
                       "\">Отчёт смены…</a>";
    EXPECT_NE(user.Boxes[1].Text.find(link), std::string::npos) << user.Boxes[1].Text;
    std::vector<std::string> report = FileLines(Path("run.html"));
    std::string reportText;
    for (const std::string& line : report) reportText += line + "\n";
    EXPECT_NE(reportText.find("id=\"passed\">1<"), std::string::npos) << "the shift's figures";
    EXPECT_NE(reportText.find("id=\"failed\">1<"), std::string::npos) << "the shift's figures";

    std::vector<std::string> log = FileLines(Path("run.log"));
    ASSERT_EQ(log.size(), 3u) << "a line per board and the summary";
    std::map<std::string, std::string> outcomes;
    for (size_t i = 0; i < 2; ++i) {
        auto line = ParseJsonObject(log[i]);
        ASSERT_TRUE(line) << log[i];
        EXPECT_EQ(KeysOf(*line), StationRecordFields());
        EXPECT_EQ((*line)["command"], "station");
        EXPECT_EQ((*line)["socket"], SlotPath((*line)["slot"]));
        outcomes[(*line)["slot"]] = (*line)["outcome"];
    }
    EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{"A1", "failed"}, {"A2", "passed"}}));
    auto summary = ParseJsonObject(log[2]);
    ASSERT_TRUE(summary) << log[2];
    EXPECT_EQ((*summary)["event"], "summary");
    EXPECT_EQ((*summary)["passed"], "1");
    EXPECT_EQ((*summary)["failed"], "1");
    // The hook ran in the station file's folder and read each board's line as the log has it.
    std::vector<std::string> records = FileLines(Path("records.jsonl"));
    std::sort(records.begin(), records.end());
    std::vector<std::string> boards(log.begin(), log.begin() + 2);
    std::sort(boards.begin(), boards.end());
    EXPECT_EQ(records, boards);
}

// The window's thread held busy (it does not come back to its event loop while the boards run):
// every board is programmed and in the run log all the same, and the window catches up once it
// is free: each tile, each slot's log, and the summary with each slot's line.
TEST_F(StationWindowTest, ABusyWindowHoldsUpNoBoard)
{
    WriteStation({"A1", "A2", "A3"});
    std::ofstream(Path("st.ini"), std::ios::app) << "[Record]\nLog=run.log\n";
    AddBoard("A1").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    AddBoard("A2");
    AddBoard("A3");
    TStationWindow& w = Open();
    auto start = std::chrono::steady_clock::now();
    for (const char* slot : {"A1", "A2", "A3"}) Plug(slot);
    while (FileLines(Path("run.log")).size() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(FileLines(Path("run.log")).size(), 3u) << "the boards waited for the window";
    EXPECT_LT(took, std::chrono::seconds(15));

    ASSERT_TRUE(WaitState("A1", TSlotState::Failed, 5000));
    ASSERT_TRUE(WaitState("A2", TSlotState::Passed, 5000));
    ASSERT_TRUE(WaitState("A3", TSlotState::Passed, 5000));
    EXPECT_NE(Log("A1").find("брак"), std::string::npos) << Log("A1");
    EXPECT_NE(Log("A2").find("годна"), std::string::npos) << Log("A2");
    user.Answers = {TAnswer::Yes};   // "Закончить смену и закрыть окно станции?"
    w.close();
    ASSERT_EQ(user.Boxes.size(), 2u);
    // Each slot on a line of its own (the summary is rich text, for its report's link).
    for (const char* line : {"<br>A1: годных 0, брак 1", "<br>A2: годных 1, брак 0", "<br>A3: годных 1, брак 0"})
        EXPECT_NE(user.Boxes[1].Text.find(line), std::string::npos) << user.Boxes[1].Text;
}

// A hook that failed is said whole in the status line: what failed, then its last output, not
// only the words before the colon.
TEST_F(StationWindowTest, StatusLineSaysAFailedHooksWholeReason)
{
    WriteStation({"A1"});
    std::ofstream(Path("st.ini"), std::ios::app) << "[Record]\nLog=run.log\nOnResult=echo сервер недоступен; exit 3\n";
    AddBoard("A1");
    TStationWindow& w = Open();
    Plug("A1");
    ASSERT_TRUE(WaitState("A1", TSlotState::Passed));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Text(w.StatusLabel->text()).find("завершилась с кодом 3") != std::string::npos; }, 10000))
        << Text(w.StatusLabel->text());
    EXPECT_NE(Text(w.StatusLabel->text()).find("сервер недоступен"), std::string::npos) << Text(w.StatusLabel->text());
}

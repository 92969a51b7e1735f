// The station's record kept by the core, whichever front end runs the shift: a board's line the run
// log does not take (a full disk, through the log's write seam) is kept, said with its slot and the
// system's reason, and written before the next one once there is room; a shift that ends with it
// still unwritten says so; a log removed mid-shift is opened anew by its path.
#include "station/StationRecorder.h"
#include "delivery/PostgresReceiver.h"
#include "serial/Clock.h"
#include "station/StationJob.h"

#include "tests/common/JsonLine.h"

#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {
class TQuietFrontEnd : public TStationObserver, public TRecordObserver {
public:
    void SlotChanged(size_t, TSlotEvent, const TSlotView&) override {}
    void BoardFinished(size_t, const TSlotView&, const TStationCounters&) override {}
    void RecordNoticed(const TRecordNotice& notice) override
    {
        std::lock_guard guard(lock_);
        notices_.push_back(notice);
    }
    std::vector<TRecordNotice> Notices()
    {
        std::lock_guard guard(lock_);
        return notices_;
    }

private:
    std::mutex lock_;
    std::vector<TRecordNotice> notices_;
};

class StationRecorderTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("recorder-");
        path = (dir / "run.log").string();
        ASSERT_EQ(ReasonOf(OpenRecordLog(path, settings.Log)), "");
        // Nothing is written while the disk is full.
        settings.Log->SetWriteLimit([this](size_t wanted, std::string& reason) -> size_t {
            if (!full) return wanted;
            reason = "No space left on device";
            return wanted / 2;
        });
    }
    void TearDown() override { fs::remove_all(dir); }

    void Finish(TStationRecorder& recorder, const std::string& label)
    {
        TSlotView view;
        view.Label = label;
        view.HasResult = true;
        view.Last.Label = label;
        view.Last.EndUtc = "2026-12-13T10:00:0" + std::to_string(++boards) + "Z";
        view.Last.Text = "Программирование завершено!";
        counters.Passed++;
        recorder.BoardFinished(0, view, counters);
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The slots of the log's board lines, in order, and "summary" for the summary; "torn" for a
    // line that does not parse.
    std::vector<std::string> Story() const
    {
        std::vector<std::string> story;
        for (const std::string& line : Lines()) {
            auto object = ParseJsonObject(line);
            story.push_back(!object ? "torn" : object->count("slot") ? object->at("slot") : object->at("event"));
        }
        return story;
    }

    fs::path dir;
    std::string path;
    bool full = false;
    int boards = 0;
    TStationJob job;
    TRecordSettings settings;
    TStationCounters counters;
    TQuietFrontEnd frontEnd;
};

using TStory = std::vector<std::string>;
}   // namespace

TEST_F(StationRecorderTest, LineNotTakenIsKeptAndWrittenOnceThereIsRoom)
{
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    Finish(recorder, "A1");
    full = true;
    Finish(recorder, "A2");
    EXPECT_EQ(Story(), TStory{"A1"}) << "no torn line";
    ASSERT_EQ(frontEnd.Notices().size(), 1u);
    TRecordNotice unwritten = frontEnd.Notices()[0];
    EXPECT_EQ(unwritten.Event, TRecordEvent::Unwritten);
    EXPECT_EQ(unwritten.Label, "A2");
    EXPECT_EQ(unwritten.Reason, "No space left on device");
    EXPECT_EQ(unwritten.Pending, 1);
    EXPECT_NE(
        unwritten.Text.find("строка платы A2 (10:00:02) не записана в журнал " + path + ": No space left on device"),
        std::string::npos)
        << unwritten.Text;

    // Still full: the next board's line waits behind it, in order.
    Finish(recorder, "A1");
    EXPECT_EQ(frontEnd.Notices().back().Pending, 2);
    full = false;
    Finish(recorder, "A2");
    EXPECT_EQ(Story(), (TStory{"A1", "A2", "A1", "A2"}));
    EXPECT_EQ(frontEnd.Notices().back().Event, TRecordEvent::Written);
    EXPECT_EQ(frontEnd.Notices().back().Pending, 0);

    TShiftRecordEnd end = recorder.EndShift(counters);
    EXPECT_TRUE(end.Complete());
    EXPECT_TRUE(end.Lines.empty());
    EXPECT_EQ(Story(), (TStory{"A1", "A2", "A1", "A2", "summary"}));
}

// Room that came back only at the end: the kept lines go in before the summary.
TEST_F(StationRecorderTest, KeptLinesAreWrittenAtTheEnd)
{
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    full = true;
    Finish(recorder, "A1");
    full = false;
    TShiftRecordEnd end = recorder.EndShift(counters);
    EXPECT_TRUE(end.Complete());
    EXPECT_EQ(Story(), (TStory{"A1", "summary"}));
    EXPECT_EQ(ParseJsonObject(Lines().back())->at("unwritten"), "0");
}

// No room till the end: the shift's record is not whole, which lines and why is said, and the lines
// are handed to the front end to save elsewhere.
TEST_F(StationRecorderTest, ShiftEndingWithLinesUnwrittenSaysWhich)
{
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    Finish(recorder, "A1");
    full = true;
    Finish(recorder, "A2");
    TShiftRecordEnd end = recorder.EndShift(counters);
    EXPECT_FALSE(end.Complete());
    EXPECT_EQ(end.Unwritten, 1);
    EXPECT_FALSE(end.SummaryWritten);
    ASSERT_EQ(end.UnwrittenLines.size(), 1u);
    EXPECT_EQ(ParseJsonObject(end.UnwrittenLines[0])->at("slot"), "A2");
    ASSERT_EQ(end.Lines.size(), 2u);
    EXPECT_EQ(end.Lines[0], "в журнал " + path + " не записаны строки плат: A2 (10:00:02) (No space left on device)");
    EXPECT_EQ(end.Lines[1], "итог смены не записан в журнал " + path + ": No space left on device");
    EXPECT_EQ(Story(), TStory{"A1"});
}

TEST_F(StationRecorderTest, LogRemovedMidShiftIsOpenedAnew)
{
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    Finish(recorder, "A1");
    fs::remove(path);
    Finish(recorder, "A2");
    ASSERT_FALSE(frontEnd.Notices().empty());
    EXPECT_EQ(frontEnd.Notices()[0].Event, TRecordEvent::LogReopened);
    EXPECT_NE(frontEnd.Notices()[0].Text.find("был удалён или заменён: открыт заново"), std::string::npos);
    EXPECT_TRUE(recorder.EndShift(counters).Complete());
    EXPECT_EQ(Story(), (TStory{"A2", "summary"}));
}

#ifndef _WIN32
namespace {
// The spool's file past the file-size limit, as on a full disk: its records from an earlier shift
// already fill it, the run log beside it has room.
// "Ждут отправки" counts every record not yet taken, the one whose hook is running too.
TEST_F(StationRecorderTest, ARecordWhoseHookIsRunningCountsAsWaiting)
{
    ASSERT_EQ(ReasonOf(OpenRecordSpool(settings)), "");
    std::string go = (dir / "go").string();
    settings.Hook = "while [ ! -e '" + go + "' ]; do sleep 0.02; done";
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    Finish(recorder, "A1");
    EXPECT_EQ(recorder.Waiting(), 1u) << "handed to the hook, not yet taken";
    std::ofstream(go) << "";
    for (int i = 0; i < 500 && recorder.Waiting() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(recorder.Waiting(), 0u);
    EXPECT_EQ(recorder.EndShift(counters).Waiting, 0);
}

class StationRecorderSpoolTest : public StationRecorderTest {
protected:
    void SetUp() override
    {
        StationRecorderTest::SetUp();
        spoolPath = SpoolPathFor(path);
        std::ofstream old(spoolPath, std::ios::binary);
        for (int n = 0; n < 40; ++n)
            old << "{\"id\":\"old" << n << "\",\"slot\":\"A9\",\"pad\":\"" << std::string(200, 'x') << "\"}\n";
        old.close();
        ASSERT_EQ(ReasonOf(OpenRecordSpool(settings)), "");
        settings.Hook = "exit 3";   // the receiver is down: every record waits
        getrlimit(RLIMIT_FSIZE, &before);
        fileSize = std::signal(SIGXFSZ, SIG_IGN);
    }
    void TearDown() override
    {
        Room();
        std::signal(SIGXFSZ, fileSize);
        StationRecorderTest::TearDown();
    }
    void Full()
    {
        rlimit low = before;
        low.rlim_cur = fs::file_size(spoolPath);
        setrlimit(RLIMIT_FSIZE, &low);
    }
    void Room() { setrlimit(RLIMIT_FSIZE, &before); }
    std::vector<TRecordNotice> SpoolNotices()
    {
        std::vector<TRecordNotice> said;
        for (const TRecordNotice& notice : frontEnd.Notices())
            if (notice.Event != TRecordEvent::HookFailed) said.push_back(notice);
        return said;
    }
    size_t SpooledSlots(const std::string& slot) const
    {
        TRecordSpool again;
        EXPECT_EQ(ReasonOf(again.Open(spoolPath)), "");
        size_t count = 0;
        while (std::optional<std::string> line = again.Take())
            count += ParseJsonObject(*line)->at("slot") == slot ? 1 : 0;
        return count;
    }

    std::string spoolPath;
    rlimit before{};
    void (*fileSize)(int) = nullptr;
};
}   // namespace

TEST_F(StationRecorderSpoolTest, ARecordTheSpoolDoesNotTakeIsSaidAndWrittenOnceThereIsRoom)
{
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    Full();
    Finish(recorder, "A1");
    Room();
    ASSERT_EQ(SpoolNotices().size(), 1u);
    TRecordNotice unspooled = SpoolNotices()[0];
    EXPECT_EQ(unspooled.Event, TRecordEvent::Unspooled);
    EXPECT_EQ(unspooled.Label, "A1");
    EXPECT_EQ(unspooled.Reason, "File too large");
    EXPECT_EQ(unspooled.Pending, 1);
    EXPECT_EQ(unspooled.Text, "запись платы A1 (10:00:01) не сохранена в очереди " + spoolPath +
                                  ": File too large; она есть только в памяти и будет записана в очередь вместе со "
                                  "следующей");

    Finish(recorder, "A2");
    ASSERT_EQ(SpoolNotices().size(), 2u);
    TRecordNotice spooled = SpoolNotices()[1];
    EXPECT_EQ(spooled.Event, TRecordEvent::Spooled);
    EXPECT_EQ(spooled.Label, "A1");
    EXPECT_EQ(spooled.Pending, 0);
    EXPECT_EQ(spooled.Text, "отложенная запись платы A1 (10:00:01) сохранена в очереди " + spoolPath);

    TShiftRecordEnd end = recorder.EndShift(counters);
    EXPECT_TRUE(end.Complete());
    EXPECT_EQ(end.Unspooled, 0);
    EXPECT_EQ(end.Waiting, 42);
    EXPECT_EQ(SpooledSlots("A1"), 1u);
    EXPECT_EQ(SpooledSlots("A2"), 1u);
}

// The hook took the record but its settlement could not be written: said, as the record may be
// handed again after a restart; nothing is lost, so the shift's record is whole.
TEST_F(StationRecorderSpoolTest, ASettlementTheSpoolDoesNotTakeIsSaid)
{
    settings.Hook = "grep -q '\"slot\":\"A1\"' && sleep 0.2";   // takes the new record only, a moment later
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    Finish(recorder, "A1");
    Full();
    TShiftRecordEnd end = recorder.EndShift(counters);
    Room();
    std::vector<TRecordNotice> said = SpoolNotices();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].Event, TRecordEvent::Unsettled);
    EXPECT_EQ(said[0].Label, "A1");
    EXPECT_EQ(said[0].Reason, "File too large");
    EXPECT_EQ(said[0].Text, "отметка об отправке записи платы A1 (10:00:01) не сохранена в очереди " + spoolPath +
                                ": File too large; после перезапуска запись может быть отправлена ещё раз");
    EXPECT_TRUE(end.Complete());
    EXPECT_EQ(end.Waiting, 40);
    EXPECT_EQ(SpooledSlots("A1"), 1u) << "handed again at the next start";
}

// Never written: the shift's record is not whole (exit 7), and the end says which records are in
// memory only, not that they are in the spool.
TEST_F(StationRecorderSpoolTest, AShiftEndingWithARecordInMemoryOnlySaysWhichAndIsNotWhole)
{
    TStationRecorder recorder(job, settings, frontEnd, frontEnd);
    Finish(recorder, "A1");
    Full();
    Finish(recorder, "A2");
    TShiftRecordEnd end = recorder.EndShift(counters);
    Room();
    EXPECT_FALSE(end.Complete());
    EXPECT_EQ(end.Unwritten, 0) << "the run log has room";
    EXPECT_EQ(end.Unspooled, 1);
    EXPECT_EQ(end.Waiting, 41);
    EXPECT_EQ(Story(), (TStory{"A1", "A2", "summary"}));
    ASSERT_EQ(end.Lines.size(), 2u);
    EXPECT_EQ(end.Lines[0], "записи плат A2 (10:00:02) не сохранены в очереди " + spoolPath +
                                " (File too large) и не отправлены: они пропадут с концом смены; их строки есть в "
                                "журнале " +
                                path);
    EXPECT_EQ(end.Lines[1], "записей ждут отправки: 41; они сохранены в " + spoolPath +
                                " и будут отправлены при следующем запуске станции или командой flasher-cli station "
                                "--flush");
    EXPECT_EQ(SpooledSlots("A2"), 0u);
}
#endif

#ifndef _WIN32
// A broker's options file that cannot be used stops the station before its shift, never a guess.
TEST(StationRecordSettings, ABrokersOptionsFileMissingIsRefusedBeforeTheShift)
{
    TStationFile file;
    file.Path = "/bench/station.ini";
    file.Record.Mqtt = "/nonexistent/mqtt.conf";
    TRecordSettings settings;
    TMaybeProblem refused = RecordSettingsOf(file, settings);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind(), TProblemKind::Missing);
    EXPECT_EQ(
        refused->Reason().rfind("настройки брокера /nonexistent/mqtt.conf: No such file or directory; создайте", 0), 0u)
        << refused->Reason();
}
#endif

#ifndef _WIN32
// With a database named beside the hook, a record leaves the spool only once both took it; the
// hook that took it is not run for it again while the database is retried, and what the database
// said is shown.
TEST_F(StationRecorderTest, ARecordWaitsUntilEveryReceiverTookItAndIsNotHandedTwiceToOneThatDid)
{
    if (!PostgresBuilt()) GTEST_SKIP() << "built without libpq";
    Clock::SetScale(50);   // retries after 20 ms, 40 ms ...
    std::ofstream(dir / "pg_service.conf") << "[other]\nhost=127.0.0.1\n";
    setenv("PGSERVICEFILE", (dir / "pg_service.conf").c_str(), 1);
    ASSERT_EQ(ReasonOf(OpenRecordSpool(settings)), "");
    std::string taken = (dir / "taken").string();
    settings.Hook = "cat >> '" + taken + "'";
    settings.Postgres = "factory";
    {
        TStationRecorder recorder(job, settings, frontEnd, frontEnd);
        Finish(recorder, "A1");
        auto said = [&] {
            size_t count = 0;
            for (const TRecordNotice& notice : frontEnd.Notices())
                count += notice.Text.find("база данных (служба factory) недоступна") != std::string::npos;
            return count;
        };
        for (int i = 0; i < 500 && said() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(said(), 3u) << "tried again, and said each time";
        EXPECT_EQ(recorder.Waiting(), 1u);
        TShiftRecordEnd end = recorder.EndShift(counters);
        EXPECT_EQ(end.Waiting, 1);
        EXPECT_TRUE(end.Complete()) << "the record is in the spool's file";
    }
    unsetenv("PGSERVICEFILE");
    Clock::Reset();
    std::ifstream in(taken);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), 1u) << "the hook got the record once";
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(SpoolPathFor(path))), "");
    EXPECT_EQ(spool.Kept(), 1u) << "it waits for the database";
}
#endif

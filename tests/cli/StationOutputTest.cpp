// What flasher-cli station prints, fed from the station's view as the shift feeds it: a slot's
// count and flag on a terminal's live line while the slot is flagged, in a pipe once when the flag
// is raised and once when it is cleared, and in the text summary; rows that fit the terminal; a
// reader that fell behind told how many events it skipped; times local with their offset.
#include "cli/LiveScreen.h"
#include "cli/StationOutput.h"
#include "station/StationTexts.h"
#include "util/TextFormat.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
class StationOutputTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(out_, nullptr); }
    void TearDown() override { std::fclose(out_); }

    // Everything printed since the last call.
    std::string Printed()
    {
        std::fflush(out_);
        long end = std::ftell(out_);
        std::string text(static_cast<size_t>(end - read_), '\0');
        std::fseek(out_, read_, SEEK_SET);
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), out_), text.size());
        read_ = end;
        return text;
    }
    std::unique_ptr<TStationOutput> Output(TOutputMode mode)
    {
        return MakeStationOutput(mode, "Станция", Slots(), out_, out_);
    }
    // A1's board ended with `outcome`, its tally moved on as the core does it, and the output
    // reads the view.
    void Board(TStationOutput& output, TOutcome outcome)
    {
        view_.Tally = TallyBoard(view_.Tally, outcome, 2);
        view_.State = outcome == TOutcome::Done ? TSlotState::Passed : TSlotState::Failed;
        view_.HasResult = true;
        view_.Last.Label = "A1";
        view_.Last.Outcome = outcome;
        view_.Last.EndUtc = "2026-12-11T14:36:20Z";
        station_.BoardFinished(0, view_, {});
        FeedSink(station_, cursor_, output);
    }
    static std::vector<TSlotView> Slots()
    {
        std::vector<TSlotView> slots(1);
        slots[0].Label = "A1";
        return slots;
    }

    std::FILE* out_ = std::tmpfile();
    long read_ = 0;
    TSlotView view_ = Slots()[0];
    TStationView station_{Slots()};
    TViewCursor cursor_;
};

// The computer's zone for one test: a POSIX rule, so no zone database is needed.
class TZone {
public:
    explicit TZone(const char* rule)
    {
        if (const char* was = std::getenv("TZ")) was_ = was;
        setenv("TZ", rule, 1);
        tzset();
    }
    ~TZone()
    {
        if (was_.empty()) unsetenv("TZ");
        else setenv("TZ", was_.c_str(), 1);
        tzset();
    }

private:
    std::string was_;
};
}   // namespace

TEST_F(StationOutputTest, LiveLineShowsTheCountsAndTheFlagWhileItStands)
{
    auto output = Output(TOutputMode::Live);
    Board(*output, TOutcome::BoardBad);
    std::string once = Printed();
    EXPECT_NE(once.find("годных 0, брак 1"), std::string::npos) << once;
    EXPECT_EQ(once.find(SlotFlagText), std::string::npos) << once;
    Board(*output, TOutcome::LinkLost);
    std::string twice = Printed();
    EXPECT_NE(twice.find("годных 0, брак 2"), std::string::npos) << twice;
    EXPECT_NE(twice.find(std::string("брак 2 раза подряд: ") + SlotFlagText), std::string::npos) << twice;
    Board(*output, TOutcome::Done);
    std::string passed = Printed();
    EXPECT_NE(passed.find("годных 1, брак 2"), std::string::npos) << passed;
    EXPECT_EQ(passed.find(SlotFlagText), std::string::npos) << passed;
}

TEST_F(StationOutputTest, PipeSaysTheFlagRaisedAndClearedOnceEachAndTheSummaryCountsTheSlot)
{
    auto output = Output(TOutputMode::Lines);
    for (TOutcome outcome : {TOutcome::BoardBad, TOutcome::BoardBad, TOutcome::BoardBad, TOutcome::Done}) {
        Board(*output, outcome);
    }
    std::string text = Printed();
    size_t raised = text.find("A1: ВНИМАНИЕ: брак 2 раза подряд: " + std::string(SlotFlagText));
    ASSERT_NE(raised, std::string::npos) << text;
    EXPECT_EQ(text.find("ВНИМАНИЕ", text.find('\n', raised)), std::string::npos)
        << "said once while it stands: " << text;
    EXPECT_NE(text.find("A1: плата годна, отметка гнезда снята", raised), std::string::npos) << text;

    TShiftEnd end;
    end.Crew = {"Иванова", "7"};
    end.Slots = station_.Snapshot().Slots;
    output->Summary(end);
    std::string summary = Printed();
    EXPECT_NE(summary.find("  A1: годных 1, брак 3\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Оператор: Иванова; партия: 7."), std::string::npos) << summary;
}

// However narrow the terminal, every row fits it (the last column free), cut with "…", and the
// header takes two rows at most: a redraw climbs back over exactly the rows it drew.
TEST_F(StationOutputTest, LiveRowsFitTheTerminalAtEveryWidth)
{
    std::string header = "Станция /home/operator/line-3/station.ini: прошивка main-4.2.bin (SHA-256 0123456789ab), "
                         "шрифты fonts.fnt, блок загрузчика №3 «Часы», оператор Иванова; партия 2026-12";
    std::vector<TSlotView> slots(2);
    slots[0].Label = "A1";
    slots[0].State = TSlotState::Working;
    slots[0].Step = "Программирование";
    slots[0].Percent = 42;
    slots[0].Rate = 1900;
    slots[0].SecondsLeft = 7;
    slots[0].Tally = {3, 4, 4, true};
    slots[0].HasResult = true;
    slots[0].Last.EndUtc = "2026-12-11T14:36:20Z";
    slots[1].Label = "Гнездо-длинное-2";
    slots[1].State = TSlotState::Busy;
    slots[1].Lines = {"порт держит другая программа: minicom (pid 4242), закройте её и извлеките плату"};
    for (int columns : {40, 80, 130, 300}) {
        TLiveScreen screen(header, slots, out_, out_, columns);
        std::vector<std::string> rows = screen.Rows(columns);
        ASSERT_GE(rows.size(), 4u);
        EXPECT_LE(rows.size(), 5u) << "the header takes two rows at most";
        bool cut = false;
        for (const std::string& row : rows) {
            EXPECT_LE(CharacterCount(row), columns - 1) << columns << ": " << row;
            cut |= row.size() >= 3 && row.compare(row.size() - 3, 3, "…") == 0;
        }
        EXPECT_EQ(cut, columns < 300) << columns;
        EXPECT_EQ(rows[rows.size() - 2].rfind("A1 ", 0), 0u) << "each slot on its own row";
    }
}

// A reader more than the view's bound behind reads on from the oldest event kept, told how many it
// missed; progress is never queued, only the last of it is seen.
TEST_F(StationOutputTest, AReaderFarBehindIsToldHowManyEventsItSkipped)
{
    TStationView small(Slots(), 4);
    TSlotView view = Slots()[0];
    for (int i = 0; i < 10; ++i) {
        view.State = i % 2 ? TSlotState::Working : TSlotState::Settling;
        small.SlotChanged(0, TSlotEvent::State, view);
        for (int p = 0; p < 100; ++p) {
            view.Percent = p;
            small.SlotChanged(0, TSlotEvent::Progress, view);
        }
    }
    auto output = Output(TOutputMode::Lines);
    TViewCursor cursor;
    ASSERT_TRUE(FeedSink(small, cursor, *output));
    std::string text = Printed();
    EXPECT_EQ(text.rfind(SkippedText(6) + "\n", 0), 0u) << text;
    EXPECT_EQ(small.Snapshot().Slots[0].Percent, 99);
    EXPECT_FALSE(FeedSink(small, cursor, *output)) << "nothing new: nothing said";
    EXPECT_EQ(Printed(), "");
}

// The screen says times in the computer's zone with its offset; the record keeps UTC.
TEST_F(StationOutputTest, TheLastBoardsTimeIsLocalWithItsOffset)
{
    struct TCase {
        const char* Rule;
        const char* Said;
    };
    for (const TCase& c : {TCase{"MSK-3", "17:36:20 UTC+3"}, TCase{"IST-5:30", "20:06:20 UTC+5:30"},
                           TCase{"EST5", "09:36:20 UTC-5"}, TCase{"UTC0", "14:36:20 UTC+0"}}) {
        TZone zone(c.Rule);
        view_.HasResult = true;
        view_.Last.EndUtc = "2026-12-11T14:36:20Z";
        EXPECT_EQ(LastResultText(view_), std::string("последняя: годна ") + c.Said) << c.Rule;
    }
}

// Boards per hour waits until it means something: not 489 after 36 seconds and five boards.
TEST_F(StationOutputTest, BoardsPerHourIsSaidOnlyOnceItMeansSomething)
{
    struct TCase {
        int32_t Passed;
        double Seconds;
        std::string Said;
    };
    for (const TCase& c : {TCase{5, 36, "—"}, TCase{9, 120, "—"}, TCase{10, 30, "—"}, TCase{10, 60, "600,0"},
                           TCase{2, 300, "24,0"}}) {
        TStationCounters counters;
        counters.Passed = c.Passed;
        counters.ShiftSeconds = c.Seconds;
        EXPECT_EQ(BoardsPerHourText(counters), c.Said) << c.Passed << " boards, " << c.Seconds << " s";
    }
}

// The live screen reads its terminal's width at the start and again when the terminal says it was
// resized (SIGWINCH): narrowed from 100 to 40 columns, the next drawing fits 40.
TEST_F(StationOutputTest, LiveScreenFollowsTheTerminalsWidth)
{
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    auto drawn = [&] {
        std::string text;
        char buffer[4096];
        for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 100) == 1;) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    };
    std::vector<TSlotView> slots = Slots();
    slots[0].State = TSlotState::Busy;
    slots[0].Lines = {std::string(80, 'x')};
    TStationView view(slots);
    TLiveScreen screen("Станция", slots, terminal, terminal);
    screen.Begin({});
    std::string wide = drawn();
    EXPECT_NE(wide.find(std::string(40, 'x')), std::string::npos) << wide;

    size.ws_col = 40;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    raise(SIGWINCH);
    TViewCursor cursor;
    view.SetWaiting(1);   // anything that makes the screen draw again
    FeedSink(view, cursor, screen);
    std::string narrow = drawn();
    size_t start = narrow.find("A1");
    ASSERT_NE(start, std::string::npos) << narrow;
    std::string row = narrow.substr(start, narrow.find('\n', start) - start);
    while (!row.empty() && row.back() == '\r') row.pop_back();
    EXPECT_LE(CharacterCount(row), 39) << row;
    EXPECT_EQ(row.substr(row.size() - 3), "…");
    std::fclose(terminal);
    close(master);
}

// The yield report: its figures from records as the shift's summary counts boards, and
// `flasher-cli report` writing one self-contained HTML file of them.
#include "report/ReportHtml.h"
#include "report/ShiftReport.h"
#include "tests/cli/Processes.h"
#include "tests/common/JsonLine.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
// Builds one JSON record line; `extra` is spliced in raw before the closing brace, so it must
// start with a comma, and an empty `extra` leaves only id, time, station, slot, outcome and
// seconds.
std::string Record(const std::string& id, const std::string& slot, const std::string& outcome,
                   const std::string& extra = {})
{
    // Every record gets the same time of 14:36:20Z and 4.5 seconds, so a whole shift falls into
    // the single 14:00Z hour checked below.
    return "{\"id\":\"" + id + "\",\"time\":\"2026-12-11T14:36:20Z\",\"station\":\"bench-2\",\"slot\":\"" + slot +
           "\",\"outcome\":\"" + outcome + "\",\"seconds\":4.5" + extra + "}";
}

// Two slots' boards: passed, failed twice (two reasons), stopped, refused by the check-in; one
// record given twice, a label's line, a summary, a line that is no record; units on their first
// and second attempt.
std::vector<std::string> ShiftLines()
{
    // Expected counts traced from these lines: passed 1 (record 1, whose repeat is not counted
    // again), failed 3 (records 2, 3 and 4), stopped 1 (record 5), and the refused record 6 in
    // none of them. Only "not a record" is unreadable; the label and summary lines are not.
    return {
        Record("1", "A1", "passed", ",\"usb_serial\":\"FT1\",\"batch\":\"B7\",\"unit\":\"U1\",\"attempt\":1"),
        Record("2", "A1", "failed",
               ",\"usb_serial\":\"FT1\",\"batch\":\"B7\",\"reason\":\"no_answer\",\"step\":\"Связь\",\"unit\":\"U2\","
               "\"attempt\":1"),
        Record("3", "A2", "failed",
               ",\"batch\":\"B7\",\"reason\":\"bad_answer\",\"step\":\"Запись\",\"unit\":\"U2\","
               "\"attempt\":2"),
        Record("4", "A2", "failed", ",\"batch\":\"B7\",\"reason\":\"no_answer\",\"step\":\"Связь\""),
        Record("5", "A2", "stopped", ",\"batch\":\"B7\""),
        Record("6", "A2", "refused", ",\"batch\":\"B7\",\"reason\":\"checkin_refused\""),
        "{\"event\":\"label\",\"record\":\"1\",\"slot\":\"A1\",\"label\":\"printed\"}",
        Record("1", "A1", "passed", ",\"usb_serial\":\"FT1\",\"batch\":\"B7\",\"unit\":\"U1\",\"attempt\":1"),
        "{\"event\":\"summary\",\"passed\":1,\"failed\":3,\"stopped\":1}",
        "not a record",
    };
}

// Lets one EXPECT_EQ compare a row's three counters at once; the defaulted == compares them member
// by member.
struct Counts {
    int32_t Passed, Failed, Stopped;
    bool operator==(const Counts&) const = default;
};
Counts CountsOf(const TYieldRow& row) { return {row.Passed, row.Failed, row.Stopped}; }
}   // namespace

TEST(ReportTest, FiguresCountBoardsAsTheSummaryDoes)
{
    TReportBuilder builder;
    for (const std::string& line : ShiftLines()) builder.AddLine(line);
    TShiftReport report = builder.Build();
    EXPECT_EQ(CountsOf(report.All), (Counts{1, 3, 1})) << "the summary's passed, failed, stopped";
    // 25 is 1 passed board out of the 4 that passed or failed; the stopped board does not lower
    // it.
    EXPECT_DOUBLE_EQ(report.All.YieldPercent(), 25.0);
    ASSERT_EQ(report.Slots.size(), 2u);
    EXPECT_EQ(CountsOf(report.Slots[0]), (Counts{1, 1, 0}));
    // A2 has records 3 and 4 failed and record 5 stopped; the refused record 6 adds nothing.
    EXPECT_EQ(CountsOf(report.Slots[1]), (Counts{0, 2, 1}));
    EXPECT_EQ(report.Unreadable, 1);
    // no_answer comes from records 2 and 4, bad_answer from record 3; the refusal's
    // checkin_refused is not among the reasons.
    ASSERT_EQ(report.Reasons.size(), 2u);
    EXPECT_EQ(report.Reasons[0].Reason, "no_answer") << "most first";
    EXPECT_EQ(report.Reasons[0].Boards, 2);
    // Only records 1 (U1) and 2 (U2) have attempt 1, giving one pass and one fail; records without
    // an attempt are left out too.
    ASSERT_EQ(report.FirstPass.size(), 1u);
    EXPECT_EQ(CountsOf(report.FirstPass[0]), (Counts{1, 1, 0})) << "U2's second attempt is not a first pass";
    ASSERT_EQ(report.Hours.size(), 1u);
    EXPECT_EQ(report.Hours[0].Key, "2026-12-11T14:00Z");
    ASSERT_EQ(report.Cycles.size(), 2u);
    // A2's two cycle times come from records 3 and 4.
    EXPECT_EQ(report.Cycles[1].Seconds.size(), 2u) << "a stopped or refused board has no cycle time";
}

TEST(ReportTest, HtmlStandsAloneAndEscapesWhatRecordsSay)
{
    TReportBuilder builder;
    // The slot holds <, & and >, and the operator's name holds escaped quotes, so all four
    // characters must come out as HTML entities.
    builder.AddLine(Record("1", "<A&1>", "passed", ",\"operator\":\"\\\"Иванова\\\"\""));
    std::string html = ReportHtml(builder.Build(), "журнал");
    EXPECT_NE(html.find("&lt;A&amp;1&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<A&1>"), std::string::npos);
    EXPECT_NE(html.find("&quot;Иванова&quot;"), std::string::npos);
    // None of these may appear, so the file loads nothing from outside; the charts are inline SVG
    // instead.
    for (const char* outside : {"<script", "src=", "href=", "@import", "url("})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    EXPECT_NE(html.find("<svg"), std::string::npos);
}

TEST(ReportTest, CommandWritesTheReportAndRefusesWhatItCannotRead)
{
    auto dir = FreshTestFolder("flasher-report-");
    std::string log = (dir / "shift.jsonl").string(), out = (dir / "shift.html").string();
    // The temporary stream is closed at the end of this statement, so the log is complete before
    // the command reads it.
    std::ofstream(log) << [] {
        std::string text;
        for (const std::string& line : ShiftLines()) text += line + "\n";
        return text;
    }();
    // With --json the figures come out as JSON lines; the first is the shift as a whole, with an
    // empty key and the yield to one decimal.
    RunResult json = RunProcess({FLASHER_CLI, "report", log, "--out", out, "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    auto figures = ParseJsonLines(json.Out);
    ASSERT_TRUE(figures) << json.Out;
    EXPECT_EQ(
        (*figures)[0],
        (JsonObject{
            {"figure", "shift"}, {"key", ""}, {"passed", "1"}, {"failed", "3"}, {"stopped", "1"}, {"yield", "25.0"}}));
    EXPECT_TRUE(std::filesystem::file_size(out) > 1000);
    // The text run writes the same file again, and its summary uses a decimal comma.
    RunResult text = RunProcess({FLASHER_CLI, "report", log, "--out", out});
    EXPECT_EQ(text.Out, "Отчёт записан в " + out +
                            ": годных 1, брак 3, остановлено 1, доля годных 25,0%.\n"
                            "Строк, которые не записи плат: 1 (пропущены).\n");
    struct Case {
        std::vector<std::string> Argv;
        const char* Says;
    };
    // Each case must exit with status 64 and name its problem: no logs given, logs and --db
    // together, a missing log, or an output folder that does not exist.
    const Case refused[] = {
        {{FLASHER_CLI, "report", "--out", out}, "назовите журналы смен или --db"},
        {{FLASHER_CLI, "report", log, "--db", "--out", out}, "назовите журналы смен или --db"},
        {{FLASHER_CLI, "report", (dir / "none.jsonl").string(), "--out", out}, "none.jsonl"},
        {{FLASHER_CLI, "report", log, "--out", (dir / "no" / "such" / "r.html").string()}, "r.html"},
    };
    for (const Case& c : refused) {
        RunResult run = RunProcess(c.Argv);
        EXPECT_EQ(run.Status, 64) << c.Argv.back();
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
}

// Slots in the order a bench numbers them, A2 before A10, in the yield bars and the cycle times.
TEST(ReportTest, SlotsComeInTheBenchsOrder)
{
    TReportBuilder builder;
    // Given A10, B1, A2, the expected order is A2, A10, B1, so a slot's number is compared as a
    // number, not character by character.
    for (const char* slot : {"A10", "B1", "A2"}) builder.AddLine(Record(slot, slot, "passed"));
    TShiftReport report = builder.Build();
    std::vector<std::string> slots, cycles;
    for (const TYieldRow& row : report.Slots) slots.push_back(row.Key);
    for (const TCycleRow& row : report.Cycles) cycles.push_back(row.Slot);
    EXPECT_EQ(slots, (std::vector<std::string>{"A2", "A10", "B1"}));
    EXPECT_EQ(cycles, slots);
}

/*
 * Registers `report`. It reads station records from run logs or from the database into a
 * TReportBuilder, writes the built report as an HTML file, then prints a summary or JSON figure
 * lines. RunReport returns an exit status, and the CLI11 callback turns a nonzero status into a
 * RuntimeError carrying that status.
 */
#include "cli/ReportCommand.h"

#include "report/ReportDatabase.h"
#include "report/ShiftReportFile.h"
#include "util/ExitStatus.h"
#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <cstdio>
#include <memory>

namespace {
// CLI11 fills these while parsing, except Global and Database, which the callback sets.
struct TReportOptions {
    TGlobalOptions Global;
    std::vector<std::string> Logs;
    std::string Out;
    std::string Service;
    bool Database = false;
};

// One JSON line for a yield row, under the given figure name.
std::string FigureLine(const char* figure, const TYieldRow& row)
{
    return TJsonLine()
        .Add("figure", figure)
        .Add("key", row.Key)
        .Add("passed", row.Passed)
        .Add("failed", row.Failed)
        .Add("stopped", row.Stopped)
        .Add("yield", row.YieldPercent())
        .Line();
}

// The report's figures as --json prints them: {"figure":"slot","key":"A1","passed":5,...} per row,
// "shift" first, then slot, adapter, operator, batch, hour, first_pass, reason.
std::vector<std::string> ReportFigureLines(const TShiftReport& report)
{
    std::vector<std::string> lines{FigureLine("shift", report.All)};
    // The report's row lists are walked through pointers without copying, and this list's order is
    // the output order.
    for (auto [figure, rows] : {std::pair{"slot", &report.Slots},
                                {"adapter", &report.Adapters},
                                {"operator", &report.Operators},
                                {"batch", &report.Batches},
                                {"hour", &report.Hours},
                                {"first_pass", &report.FirstPass}})
        for (const TYieldRow& row : *rows) lines.push_back(FigureLine(figure, row));
    // Reason rows have their own fields; "failed" is the number of boards with that reason.
    for (const TReasonRow& row : report.Reasons)
        lines.push_back(TJsonLine()
                            .Add("figure", "reason")
                            .Add("reason", row.Reason)
                            .Add("step", row.Step)
                            .Add("failed", row.Boards)
                            .Line());
    return lines;
}

int RunReport(const TReportOptions& o)
{
    // Exactly one source is allowed. Logs with no --db make both sides false; --db with no logs
    // makes both true; anything else is a usage error.
    if (o.Logs.empty() == !o.Database) {
        std::fprintf(stderr, "flasher-cli: report: назовите журналы смен или --db, одно из двух\n");
        return ExitUsage;
    }
    TReportBuilder builder;
    // The report is built even after a read problem, but that problem then stops the file from
    // being written.
    TMaybeProblem problem = o.Database ? ReadDatabaseRecords(o.Service, builder) : ReadReportLogs(o.Logs, builder);
    TShiftReport report = builder.Build();
    // With --db and a service the source text names the service in parentheses; a bare --db gives
    // the database text alone.
    std::string source = o.Database ? "база данных" + (o.Service.empty() ? "" : " (служба " + o.Service + ")")
                                    : LogsSource(o.Logs);
    // The file is written only when reading succeeded.
    if (!problem) problem = WriteReportFile(report, source, o.Out);
    if (problem) {
        std::fprintf(stderr, "flasher-cli: %s\n", problem->Reason().c_str());
        return ExitUsage;
    }
    // JSON lines go out only after the file was written.
    if (o.Global.Json) {
        for (const std::string& line : ReportFigureLines(report)) std::fputs(line.c_str(), stdout);
        return 0;
    }
    const TYieldRow& all = report.All;
    std::printf("Отчёт записан в %s: годных %d, брак %d, остановлено %d, доля годных %s%%.\n", o.Out.c_str(),
                all.Passed, all.Failed, all.Stopped, DecimalText(all.YieldPercent()).c_str());
    // Lines that were not board records are counted, and the count is printed only when some were
    // skipped.
    if (report.Unreadable > 0) std::printf("Строк, которые не записи плат: %d (пропущены).\n", report.Unreadable);
    return 0;
}
}   // namespace


void SetupReport(CLI::App& app, const TGlobalOptions& global)
{
    auto o = std::make_shared<TReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report", "Yield report of station records: one HTML file with charts, from run logs or the database");
    command->add_option("logs", o->Logs, "The shifts' run logs (station --log, [Record] Log=)")->type_name("LOG...");
    command->add_option("--out", o->Out, "Write the report to FILE (HTML, self-contained)")
        ->required()
        ->type_name("FILE");
    // expected(0, 1) lets --db be given bare, leaving Service empty; count() then tells whether
    // --db appeared at all.
    CLI::Option* db = command
                          ->add_option("--db", o->Service,
                                       "Read the records from the database's flasher_records instead: libpq's "
                                       "SERVICE, or its PG* variables without one")
                          ->expected(0, 1)
                          ->type_name("[SERVICE]");
    // The callback captures `global` by reference, so the global options must outlive parsing.
    command->callback([o, &global, db] {
        o->Global = global;
        o->Database = db->count() > 0;
        int status = RunReport(*o);
        // A nonzero status leaves through CLI11 as a RuntimeError with that status.
        if (status != 0) throw CLI::RuntimeError(status);
    });
}

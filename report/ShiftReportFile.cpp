/*
 * Reads run logs into a report builder and writes the finished report as one HTML file. It also
 * names where a report goes beside its log and what the report was made from.
 */
#include "report/ShiftReportFile.h"

#include "report/ReportHtml.h"
#include "util/AtomicFile.h"
#include "util/InputFile.h"
#include "util/TextFormat.h"

#include <filesystem>
#include <string_view>

namespace {
// A run log of a long shift is a few megabytes; a month of them stays well under this.
constexpr size_t LogLimit = size_t(1) << 30;
}   // namespace

TMaybeProblem ReadReportLogs(const std::vector<std::string>& logs, TReportBuilder& builder)
{
    for (const std::string& log : logs) {
        std::vector<uint8_t> bytes;
        // The first log that cannot be read ends the reading, and boards from the logs before it
        // stay in the builder.
        if (TMaybeProblem problem = ReadInputFile(log, LogLimit, bytes))
            return TProblem(problem->Kind(), log + ": " + problem->Reason());
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        for (const std::string& line : SplitText(text, "\n")) builder.AddLine(line);
    }
    return std::nullopt;
}

TMaybeProblem WriteReportFile(const TShiftReport& report, const std::string& source, const std::string& out)
{
    return ReplaceFile(out, ReportHtml(report, source));   // its refusal names the file
}

std::string ReportPathBeside(const std::string& log)
{
    std::filesystem::path path(log);
    // A log already named .html would otherwise be replaced by its own report, so "shift.html"
    // gives "shift.html.report.html".
    if (path.extension() == ".html") return log + ".report.html";
    return path.replace_extension(".html").string();
}

std::string LogsSource(const std::vector<std::string>& logs)
{
    std::string names;
    // The names are joined by ", ", with no separator before the first.
    for (const std::string& log : logs) names += (names.empty() ? "" : ", ") + log;
    return "журналы: " + names;
}

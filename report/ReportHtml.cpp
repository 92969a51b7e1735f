/*
 * Renders a TShiftReport as one HTML page: headline counts, then sections that pair inline SVG
 * charts with tables. The charts are assembled from small string helpers (Label, Rect, Line, Svg)
 * at a fixed width of 900, with heights that grow per row. Report text passes through Escaped
 * before it reaches markup, and coordinates go through Number.
 */
#include "report/ReportHtml.h"

#include "util/TextFormat.h"

#include <algorithm>
#include <cstdio>

namespace {
// The station window's colours: passed, failed, working.
constexpr const char* Green = "#289632";
constexpr const char* Red = "#c81e1e";
constexpr const char* Blue = "#2e6bd1";
constexpr int Width = 900;

// Only &, <, > and the double quote are replaced, one char at a time; other bytes, UTF-8 included,
// pass unchanged.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Coordinates and sizes are written with one decimal place.
std::string Number(double value) { return FixedPoint(value, 1); }

// A dash replaces the yield when the row has no boards.
std::string Percent(const TYieldRow& row) { return row.Total() ? DecimalText(row.YieldPercent()) + "%" : "—"; }

std::string Shown(const std::string& key) { return key.empty() ? "(не указано)" : key; }

std::string Label(double x, double y, const std::string& text, const char* anchor = "start", int size = 13)
{
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" + std::to_string(size) +
           "\" text-anchor=\"" + anchor + "\">" + Escaped(text) + "</text>";
}

std::string Rect(double x, double y, double w, double h, const char* fill)
{
    // Negative sizes are clamped to 0 because SVG rejects a negative width or height.
    return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(std::max(w, 0.0)) +
           "\" height=\"" + Number(std::max(h, 0.0)) + "\" fill=\"" + fill + "\"/>";
}

std::string Line(double x1, double y1, double x2, double y2, const char* stroke, int width = 1)
{
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" + Number(y2) +
           "\" stroke=\"" + stroke + "\" stroke-width=\"" + std::to_string(width) + "\"/>";
}

std::string Svg(int height, const std::string& body, const std::string& title)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(Width) + "\" height=\"" +
           std::to_string(height) + "\" role=\"img\" aria-label=\"" + Escaped(title) + "\">" + body + "</svg>\n";
}

// Horizontal bars of yield, one per row, with the row's passed of its boards beside.
std::string YieldBars(const std::vector<TYieldRow>& rows, const std::string& title)
{
    // The track is 900 − 180 − 200 = 520 px, so a 75% yield fills 390 px. Three rows end at y 94,
    // giving a height of 104.
    const double left = 180, barWidth = Width - left - 200, rowHeight = 28;
    std::string body;
    double y = 10;
    for (const TYieldRow& row : rows) {
        body += Label(left - 8, y + 18, Shown(row.Key), "end");
        body += Rect(left, y + 4, barWidth, rowHeight - 8, "#eceef1");
        body += Rect(left, y + 4, barWidth * row.YieldPercent() / 100, rowHeight - 8, Green);
        body += Label(left + barWidth + 8, y + 18,
                      Percent(row) + "  (" + std::to_string(row.Passed) + " из " + std::to_string(row.Total()) + ")");
        y += rowHeight;
    }
    return Svg(static_cast<int>(y + 10), body, title);
}

// Columns per hour: passed below, failed above.
std::string HourColumns(const std::vector<TYieldRow>& hours)
{
    const double top = 20, height = 200, left = 40;
    // Starting at 1 keeps the division below defined when every hour is empty. Example: 24 hours
    // give steps of 850 / 24 ≈ 35.4 px, and 5 hours are capped at 60.
    int most = 1;
    for (const TYieldRow& row : hours) most = std::max(most, row.Total());
    double step = hours.empty() ? 0 : std::min(60.0, (Width - left - 10) / static_cast<double>(hours.size()));
    std::string body = Line(left, top + height, Width - 10, top + height, "#505050");
    double x = left;
    for (const TYieldRow& row : hours) {
        double passed = height * row.Passed / most, failed = height * row.Failed / most;
        body += Rect(x + 4, top + height - passed, step - 8, passed, Green);
        body += Rect(x + 4, top + height - passed - failed, step - 8, failed, Red);
        body += Label(x + step / 2, top + height - passed - failed - 4, std::to_string(row.Total()), "middle", 12);
        // Keys of at least 16 characters show only their characters 11 to 15; shorter keys are
        // shown in full.
        std::string hour = row.Key.size() >= 16 ? row.Key.substr(11, 5) : row.Key;
        body += Label(x + step / 2, top + height + 16, hour, "middle", 11);
        x += step;
    }
    return Svg(static_cast<int>(top + height + 30), body, "Платы по часам");
}

// The failures by reason, most first, with the running share as a line.
std::string Pareto(const std::vector<TReasonRow>& reasons)
{
    const double top = 20, height = 200, left = 40, right = 50;
    int32_t total = 0, most = 1;
    for (const TReasonRow& row : reasons) {
        total += row.Boards;
        most = std::max(most, row.Boards);
    }
    // Each step is capped at 120 px; with no reasons there is nothing to step through.
    double step = reasons.empty() ? 0 : std::min(120.0, (Width - left - right) / static_cast<double>(reasons.size()));
    std::string body = Line(left, top + height, Width - right, top + height, "#505050");
    std::string points;
    double x = left;
    int32_t running = 0;
    for (const TReasonRow& row : reasons) {
        double h = height * row.Boards / most;
        body += Rect(x + 6, top + height - h, step - 12, h, Red);
        body += Label(x + step / 2, top + height - h - 4, std::to_string(row.Boards), "middle", 12);
        body += Label(x + step / 2, top + height + 16, row.Reason.empty() ? "—" : row.Reason, "middle", 11);
        body += Label(x + step / 2, top + height + 30, row.Step, "middle", 10);
        running += row.Boards;
        // Each point is the running share on the same height scale. Example: 6, 3, 1 boards give
        // 60%, 90%, 100%, so y is 100, 40, 20.
        points += Number(x + step / 2) + "," + Number(top + height - height * running / std::max(total, 1)) + " ";
        x += step;
    }
    if (!points.empty())
        body += "<polyline fill=\"none\" stroke=\"" + std::string(Blue) + "\" stroke-width=\"2\" points=\"" + points +
                "\"/>" + Label(Width - right + 4, top + 4, "100%", "start", 11);
    return Svg(static_cast<int>(top + height + 40), body, "Брак по причинам");
}

// Per slot: the whiskers from the fastest to the slowest board, the box the middle half, the median.
std::string CycleSpread(const std::vector<TCycleRow>& cycles)
{
    const double left = 180, span = Width - left - 120, rowHeight = 30;
    double slowest = 1;
    for (const TCycleRow& row : cycles)
        if (!row.Seconds.empty()) slowest = std::max(slowest, row.Seconds.back());
    // This maps seconds onto 600 px. With a slowest of 40 s, 10 s lands at x 330.
    auto at = [&](double seconds) { return left + span * seconds / slowest; };
    std::string body;
    double y = 10;
    for (const TCycleRow& row : cycles) {
        double mid = y + rowHeight / 2;
        body += Label(left - 8, mid + 5, row.Slot, "end");
        body += Line(at(row.Quantile(0)), mid, at(row.Quantile(1)), mid, "#505050");
        body += Rect(at(row.Quantile(0.25)), mid - 8, at(row.Quantile(0.75)) - at(row.Quantile(0.25)), 16, "#cce0ff");
        body += Line(at(row.Quantile(0.5)), mid - 9, at(row.Quantile(0.5)), mid + 9, Blue, 3);
        body += Label(at(row.Quantile(1)) + 8, mid + 5, "медиана " + DecimalText(row.Quantile(0.5)) + " с", "start",
                      12);
        y += rowHeight;
    }
    body += Label(left, y + 14, "0 с", "middle", 11) +
            Label(left + span, y + 14, DecimalText(slowest) + " с", "middle", 11);
    return Svg(static_cast<int>(y + 24), body, "Время платы по гнёздам");
}

std::string Table(const std::vector<TYieldRow>& rows, const std::string& head)
{
    std::string html = "<table><tr><th>" + Escaped(head) +
                       "</th><th>годных</th><th>брак</th><th>остановлено</th>"
                       "<th>доля годных</th></tr>\n";
    for (const TYieldRow& row : rows)
        html += "<tr><td>" + Escaped(Shown(row.Key)) + "</td><td>" + std::to_string(row.Passed) + "</td><td>" +
                std::to_string(row.Failed) + "</td><td>" + std::to_string(row.Stopped) + "</td><td>" + Percent(row) +
                "</td></tr>\n";
    return html + "</table>\n";
}

std::string Section(const std::string& title, const std::string& body)
{
    return "<section><h2>" + Escaped(title) + "</h2>\n" + body + "</section>\n";
}

std::string Stations(const TShiftReport& report)
{
    std::string names;
    // The names are joined with ", " and escaped later, by the caller.
    for (const std::string& name : report.Stations) names += (names.empty() ? "" : ", ") + name;
    return names;
}
}   // namespace

std::string ReportHtml(const TShiftReport& report, const std::string& source)
{
    const TYieldRow& all = report.All;
    std::string html = "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Отчёт смены</title>\n"
                       "<style>body{font-family:\"DejaVu Sans\",Arial,sans-serif;margin:20px;color:#000}"
                       "h1{font-size:26px}h2{font-size:19px;margin-top:28px}.big{font-size:40px;font-weight:bold}"
                       ".counts{display:flex;gap:36px}.counts div{color:#505050}table{border-collapse:collapse}"
                       "td,th{border:1px solid #aaaeb4;padding:3px 10px;text-align:right}td:first-child,"
                       "th:first-child{text-align:left}</style></head><body>\n";
    html += "<h1>Отчёт смены: " + Escaped(Stations(report)) + "</h1>\n<p>" + Escaped(source) + "; платы с " +
            Escaped(report.From) + " по " + Escaped(report.To) + " (UTC)</p>\n";
    html += "<div class=\"counts\"><div>Годных<br><span class=\"big\" id=\"passed\">" + std::to_string(all.Passed) +
            "</span></div><div>Брак<br><span class=\"big\" id=\"failed\">" + std::to_string(all.Failed) +
            "</span></div><div>Остановлено<br><span class=\"big\" id=\"stopped\">" + std::to_string(all.Stopped) +
            "</span></div><div>Доля годных<br><span class=\"big\" id=\"yield\">" + Percent(all) +
            "</span></div></div>\n";
    // The line about skipped rows appears only when some were skipped.
    if (report.Unreadable > 0)
        html += "<p>Строк, которые не записи плат: " + std::to_string(report.Unreadable) + " (пропущены).</p>\n";
    html += Section("Доля годных по гнёздам",
                    YieldBars(report.Slots, "Доля годных по гнёздам") + Table(report.Slots, "гнездо"));
    html += Section("Платы по часам (годные зелёным, брак красным)", HourColumns(report.Hours));
    html += Section("Брак по причинам и шагам",
                    report.Reasons.empty() ? "<p>Брака нет.</p>\n" : Pareto(report.Reasons));
    html += Section("Время платы по гнёздам", CycleSpread(report.Cycles));
    html += Section("Годные с первого раза по партиям",
                    report.FirstPass.empty()
                        ? "<p>В записях нет изделий (unit) с попыткой 1.</p>\n"
                        : YieldBars(report.FirstPass, "Годные с первого раза") + Table(report.FirstPass, "партия"));
    html += Section("По адаптерам", Table(report.Adapters, "адаптер (usb_serial)"));
    html += Section("По операторам", Table(report.Operators, "оператор"));
    html += Section("По партиям", Table(report.Batches, "партия"));
    return html + "</body></html>\n";
}

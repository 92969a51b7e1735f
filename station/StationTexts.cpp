/*
 * Turns the station's counters, slot views, scan news and record notices into the Russian status
 * strings that every sink shows, so the window and the command line word things alike. Each
 * function formats only the value it is handed, and several return an empty string when there is
 * nothing to say. Callers compose them: CountersText appends FirstPassText and BoardsPerHourText,
 * and SlotSummaryLines builds on TallyText. LocalClock converts a time point through the local
 * time zone.
 */
#include "station/StationTexts.h"

#include "util/LocalTime.h"
#include "util/TextFormat.h"
#include "util/TransferPace.h"
#include "util/UtcTime.h"

#include <algorithm>
#include <cstdio>

// The rate is known after BoardsPerHourSeconds (300 s) of shift whatever the count, or earlier
// once BoardsPerHourBoards (10) boards are done within at least BoardsPerHourMinSeconds (60 s). So
// 12 boards at 90 s counts, 12 boards at 40 s does not, and 3 boards at 300 s counts.
bool BoardsPerHourKnown(const TStationCounters& c)
{
    return c.ShiftSeconds >= BoardsPerHourSeconds ||
           (c.Total() >= BoardsPerHourBoards && c.ShiftSeconds >= BoardsPerHourMinSeconds);
}

std::string BoardsPerHourText(const TStationCounters& c)
{
    return BoardsPerHourKnown(c) ? DecimalText(c.BoardsPerHour()) : "—";
}

std::string FirstPassText(const TStationCounters& c)
{
    // Empty until a unit has been tried, so no 0% shows before the first attempt; the two leading
    // spaces let it drop straight into CountersText.
    return c.UnitsTried ? "  С первого раза: " + DecimalText(c.FirstPassPercent()) + "%" : std::string();
}

std::string CountersText(const TStationCounters& c, size_t waiting)
{
    // Fields are separated by two spaces, and the waiting part is added only when records wait: a
    // waiting count of 3 appends "  Ждут отправки: 3", and 0 appends nothing.
    return "Годных: " + std::to_string(c.Passed) + "  Брак: " + std::to_string(c.Failed) +
           "  Доля годных: " + DecimalText(c.YieldPercent()) + "%" + FirstPassText(c) +
           "  Плат в час: " + BoardsPerHourText(c) +
           (waiting > 0 ? "  Ждут отправки: " + std::to_string(waiting) : "");
}

std::string ScanWaitingText(const TScanNews& news)
{
    // A chosen slot takes precedence over a waiting code when both are set.
    if (!news.ChosenSlot.empty()) return "Гнездо " + news.ChosenSlot + " ждёт код платы";
    if (!news.WaitingCode.empty()) return "Код «" + news.WaitingCode + "» ждёт плату";
    return {};
}

std::string TallyText(const TSlotTally& tally)
{
    if (tally.Passed + tally.Failed == 0) return {};
    return "годных " + std::to_string(tally.Passed) + ", брак " + std::to_string(tally.Failed);
}

std::string SlotStepText(const TSlotView& view)
{
    TProgress phase;
    phase.Phase = view.Phase;
    phase.Phases = view.Phases;
    std::string stage = PhaseText(phase);
    // Gives the step alone when there is no stage text, and stays empty when there is no step even
    // if a stage exists. Otherwise "Сверка" and "этап 2 из 2" give "Сверка, этап 2 из 2".
    return stage.empty() || view.Step.empty() ? view.Step : view.Step + ", " + stage;
}

std::string LateReplyText(const TSlotView& view, double quietSeconds)
{
    // Only a working slot with a percent from 0 to 99 and some pace, either a rate or a time
    // estimate, can be reported as late.
    bool paced = view.Rate > 0 || view.SecondsLeft >= 0;
    if (view.State != TSlotState::Working || view.Percent < 0 || view.Percent >= 100 || !paced) return {};
    // This is seconds per remaining percent: 30 s left at 40% gives 0.5 s, so the threshold is
    // max(1, 1.5) = 1.5 s of quiet. With no time estimate the step is 0 and the threshold is 1 s.
    double percentStep = view.SecondsLeft > 0 ? view.SecondsLeft / (100 - view.Percent) : 0;
    if (quietSeconds < std::max(1.0, 3 * percentStep)) return {};
    // Quiet time is truncated to whole seconds, so 2.9 s shows as "2 с".
    return "Ждём ответа платы: " + std::to_string(static_cast<int>(quietSeconds)) + " с";
}

std::string LastResultText(const TSlotView& view)
{
    if (!view.HasResult) return {};
    return std::string("последняя: ") + RecordOutcomeText(view.Last) + " " + LocalClockText(view.Last.EndUtc);
}

std::string BoardResultLine(const TBoardRecord& record)
{
    std::string line = std::string(RecordOutcomeText(record)) + ", " + DecimalText(record.Seconds) + " с";
    if (!record.Version.empty()) line += ", версия " + record.Version;
    return line;
}

std::string FlagLine(const TSlotTally& tally) { return "ВНИМАНИЕ: " + FlagNote(tally); }

std::vector<std::string> SlotSummaryLines(const std::vector<TSlotView>& slots)
{
    std::vector<std::string> lines;
    for (const TSlotView& view : slots) {
        // Slots with no boards this shift get no line, matching TallyText's empty result.
        if (view.Tally.Passed + view.Tally.Failed == 0) continue;
        std::string flag = view.Tally.Flagged ? std::string("; ") + SlotFlagText : std::string();
        lines.push_back(view.Label + ": " + TallyText(view.Tally) + flag);
    }
    return lines;
}

std::string JoinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

std::string NoticeLine(const TRecordNotice& notice) { return JoinedLines(TextLines(notice.Text)); }

std::string SkippedText(uint64_t events)
{
    return "пропущено событий: " + std::to_string(events) + " (каждая плата есть в журнале смены)";
}

std::string LocalClock(std::chrono::system_clock::time_point at)
{
    int32_t offset = 0;
    TSystemTime t = LocalTimeAt(std::chrono::system_clock::to_time_t(at), offset);
    char text[32];
    // Each field is zero-padded to two digits; the 32-byte buffer holds the 8 characters and the
    // terminator.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    return text;
}

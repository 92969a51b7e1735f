/*
 * Lets a job's open of a newly arrived port retry refusals that may clear, then tells the job how
 * the arrival ended. The link calls Again after each failed open, which records the failure and
 * its tick and sleeps before saying whether to retry. End and WaitedSeconds read only what the
 * last Again left.
 */
#include "station/PortArrival.h"

#include "serial/Clock.h"
#include "util/TextFormat.h"

TPortArrival::TPortArrival(int32_t graceMs, std::function<bool()> stopped)
    : graceTicks_(Clock::ReplyTicks(graceMs)), start_(Clock::TickCount()), stopped_(std::move(stopped))
{
}

bool ArrivalMayClear(TProblemKind kind)
{
    return kind == TProblemKind::Busy || kind == TProblemKind::NoPermission || kind == TProblemKind::Missing;
}

bool TPortArrival::Again(const TProblem& failure)
{
    // Because start_ is reset only on the first failure, the grace runs from that refusal and not
    // from construction; later calls leave it alone.
    if (!last_) start_ = Clock::TickCount();   // the grace counts from the first refusal
    last_ = failure;
    lastTick_ = Clock::TickCount();
    // gaveUp_ stays true on every early return, so End reports a failed arrival unless the last
    // Again chose to retry.
    gaveUp_ = true;
    if (!ArrivalMayClear(failure.Kind()) || stopped_()) return false;
    if (static_cast<int64_t>(Clock::TickCount() - start_) >= graceTicks_) return false;
    Clock::Sleep(ArrivalRetryMs);
    if (stopped_()) return false;
    gaveUp_ = false;
    return true;
}

TArrivalEnd TPortArrival::End() const
{
    if (!gaveUp_) return TArrivalEnd::Opened;
    if (stopped_()) return TArrivalEnd::NoBoard;
    return last_ && last_->Kind() == TProblemKind::Busy ? TArrivalEnd::Busy : TArrivalEnd::Refused;
}

double TPortArrival::WaitedSeconds() const
{
    return std::chrono::duration<double>(Clock::RealDuration(static_cast<uint32_t>(lastTick_ - start_))).count();
}

std::vector<std::string> BusySlotLines(const TPortArrival& arrival, const std::vector<std::string>& holders)
{
    std::vector<std::string> lines;
    // The system's words ("Device or resource busy") stay with the failure, for JSON and traces.
    lines.push_back("Порт не освободился за " + DecimalText(arrival.WaitedSeconds()) +
                    " с: он занят другой программой.");
    if (!holders.empty()) {
        std::string held = "Его держит ";
        for (size_t i = 0; i < holders.size(); ++i) held += (i ? ", " : "") + holders[i];
        lines.push_back(held + ".");
    }
    lines.push_back("Закройте программу, что держит порт, затем извлеките плату и вставьте снова: плата не записана.");
    return lines;
}

/*
 * Holds what every station output shares (the header, the slots in file order and the two
 * streams), plus the texts more than one output prints: the boards present at start, notes, the
 * text summary and the record's end. MakeStationOutput picks the output class by mode, with JSON
 * also the fallback for any mode the switch does not return for.
 */
#include "cli/StationOutput.h"

#include "cli/LiveScreen.h"
#include "cli/StationJson.h"
#include "cli/StationLines.h"
#include "station/StationRecord.h"
#include "station/StationTexts.h"

TStationOutput::TStationOutput(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors)
    : header_(std::move(header)), slots_(std::move(slots)), out_(out), errors_(errors)
{
}

std::string TStationOutput::PresentText(const TStationStart& start) const
{
    std::string list;
    // Indexes past the slot list are skipped; the labels are joined with ", ".
    for (size_t slot : start.Present)
        if (slot < slots_.size()) list += (list.empty() ? "" : ", ") + slots_[slot].Label;
    // With no valid present slot, nothing is printed at all.
    if (list.empty()) return {};
    return "Платы в гнёздах при запуске: " + list + ". " +
           (start.ProgramPresent ? "Они будут записаны (--program-present)."
                                 : "Они не будут записаны, пока их не извлекут и не вставят снова (записать их "
                                   "сразу: --program-present).");
}

void TStationOutput::SayNotes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) std::fprintf(errors_, "flasher-cli: %s\n", note.c_str());
    std::fflush(errors_);
}

void TStationOutput::SayTextSummary(const TShiftEnd& end)
{
    std::fprintf(out_, "%s\n", ShiftSummaryText(end.Counters, end.Interrupted).c_str());
    // When the station reports no slots at the end, the slots from the start are summarised
    // instead.
    for (const std::string& line : SlotSummaryLines(end.Slots.empty() ? slots_ : end.Slots))
        std::fprintf(out_, "  %s\n", line.c_str());
    // The crew line appears if either name is set, with a dash for the one missing.
    if (!end.Crew.Operator.empty() || !end.Crew.Batch.empty())
        std::fprintf(out_, "  Оператор: %s; партия: %s.\n", end.Crew.Operator.empty() ? "—" : end.Crew.Operator.c_str(),
                     end.Crew.Batch.empty() ? "—" : end.Crew.Batch.c_str());
    std::fflush(out_);
}

void TStationOutput::SayRecordEnd(const TShiftRecordEnd& record)
{
    for (const std::string& line : record.Lines) std::fprintf(errors_, "flasher-cli: %s\n", line.c_str());
    if (!record.UnwrittenLines.empty()) {
        std::fprintf(errors_, "flasher-cli: строки, которые не удалось записать в журнал:\n");
        // Written with fputs, so each line appears as it is, with no prefix and no added newline.
        for (const std::string& line : record.UnwrittenLines) std::fputs(line.c_str(), errors_);
    }
    std::fflush(errors_);
}

std::unique_ptr<TStationOutput> MakeStationOutput(TOutputMode mode, std::string header, std::vector<TSlotView> slots,
                                                  std::FILE* out, std::FILE* errors)
{
    switch (mode) {
    case TOutputMode::Live: return std::make_unique<TLiveScreen>(std::move(header), std::move(slots), out, errors);
    case TOutputMode::Lines: return std::make_unique<TStationLines>(std::move(header), std::move(slots), out, errors);
    case TOutputMode::Json: break;
    }
    return std::make_unique<TStationJson>(std::move(header), std::move(slots), out, errors);
}

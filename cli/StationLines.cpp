/*
 * Prints the station as plain text for a pipe or a file: event lines on out_, and record notices,
 * notes and the record's end on errors_. Event dispatches by kind and flushes after each line it
 * prints. said_ suppresses a state line when the slot's state has not changed, and board lines
 * update it. Show only keeps the waiting count, which each board's counters line then includes.
 */
#include "cli/StationLines.h"

#include "station/StationTexts.h"
#include "util/TextFormat.h"

namespace {
// A state's own line says why: a slot busy or holding a board left alone is no board's end.
bool StateWithLines(TSlotState state)
{
    return state == TSlotState::Busy || state == TSlotState::Present || state == TSlotState::Waiting ||
           state == TSlotState::NoCode;
}
}   // namespace

TStationLines::TStationLines(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors)
    : TStationOutput(std::move(header), std::move(slots), out, errors)
{
    // Seeded with the initial states, so the first event only prints if it changes one.
    for (const TSlotView& view : slots_) said_.push_back(view.State);
}

void TStationLines::Begin(const TStationStart& start)
{
    std::fprintf(out_, "%s\n", header_.c_str());
    SayNotes(start.Notes);
    if (std::string present = PresentText(start); !present.empty()) std::fprintf(out_, "%s\n", present.c_str());
    std::fflush(out_);
}

void TStationLines::Event(const TViewEvent& event)
{
    switch (event.Kind) {
    case TViewEventKind::State: SayState(event); break;
    case TViewEventKind::Board: SayBoard(event); break;
    case TViewEventKind::Flag: SayFlag(event.View); break;
    // Record notices go to stderr and flush that stream instead of stdout.
    case TViewEventKind::Record:
        std::fprintf(errors_, "flasher-cli: %s\n", event.Notice.Text.c_str());
        std::fflush(errors_);
        return;
    case TViewEventKind::Scan: std::fprintf(out_, "%s\n", event.Scan.Answer.Text.c_str()); break;
    case TViewEventKind::Step:
    case TViewEventKind::Message: return;
    }
    std::fflush(out_);
}

void TStationLines::SayState(const TViewEvent& event)
{
    const TSlotView& view = event.View;
    // Unknown slot indexes and repeats of the last printed state print nothing.
    if (event.Slot >= said_.size() || said_[event.Slot] == view.State) return;
    said_[event.Slot] = view.State;
    std::string why = StateWithLines(view.State) ? ": " + JoinedLines(view.Lines) : std::string();
    std::fprintf(out_, "%s: %s%s\n", view.Label.c_str(), SlotStateText(view.State), why.c_str());
}

void TStationLines::SayBoard(const TViewEvent& event)
{
    const TBoardRecord& record = event.View.Last;
    // The board line stands for this state, so an identical state event afterwards is skipped.
    if (event.Slot < said_.size()) said_[event.Slot] = event.View.State;
    std::fprintf(out_, "%s: %s, %s с: %s\n", record.Label.c_str(), SlotStateText(event.View.State),
                 DecimalText(record.Seconds).c_str(), JoinedLines(TextLines(record.Text)).c_str());
    // waiting_ is the count from the last Show, which can lag slightly behind the board event.
    std::fprintf(out_, "%s\n", CountersText(event.Counters, waiting_).c_str());
}

void TStationLines::SayFlag(const TSlotView& view)
{
    if (view.Tally.Flagged) std::fprintf(out_, "%s: %s\n", view.Label.c_str(), FlagLine(view.Tally).c_str());
    else std::fprintf(out_, "%s: плата годна, отметка гнезда снята\n", view.Label.c_str());
}

void TStationLines::Skipped(uint64_t events)
{
    std::fprintf(out_, "%s\n", SkippedText(events).c_str());
    std::fflush(out_);
}

// Nothing is drawn; only the waiting count is kept for the next counters line.
void TStationLines::Show(const TViewSnapshot& now) { waiting_ = now.Waiting; }

void TStationLines::Summary(const TShiftEnd& end)
{
    SayTextSummary(end);
    SayRecordEnd(end.Record);
}

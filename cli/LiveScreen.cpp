#include "cli/LiveScreen.h"

#include "cli/TerminalSize.h"
#include "station/StationRecord.h"
#include "station/StationTexts.h"
#include "util/TextFormat.h"

#include <algorithm>

namespace {
// States whose lines say why the slot stays as it is until its board is pulled out.
bool SaysWhy(TSlotState state)
{
    return state == TSlotState::Failed || state == TSlotState::Stopped || state == TSlotState::Busy ||
           state == TSlotState::Present || state == TSlotState::Waiting || state == TSlotState::NoCode ||
           state == TSlotState::Refused;
}

// The text on one row of `columns` (0: as it is). The last column stays free: a row that fills it
// leaves some terminals' cursor on the next row, and the redraw would climb one row short.
std::string Row(const std::string& text, int columns) { return columns > 0 ? FitText(text, columns - 1) : text; }
}   // namespace

TLiveScreen::TLiveScreen(std::string header, std::vector<TSlotView> slots, std::FILE* out, std::FILE* errors,
                         int columns)
    : TStationOutput(std::move(header), std::move(slots), out, errors), fixedColumns_(columns > 0),
      columns_(columns > 0 ? columns : TerminalColumns(out))
{
    if (!fixedColumns_) WatchTerminalSize();
}

// Label, state, the slot's count, its flag, then the job's step, gauge, rate and time left while
// it works (or why it stays as it is), and its last board: what matters most comes first, since a
// narrow terminal cuts the end.
std::string TLiveScreen::SlotLine(const TSlotView& view, int labelWidth) const
{
    std::string line = PadRight(view.Label, labelWidth) + "  " + PadRight(SlotStateText(view.State), 15);
    line += "  " + PadRight(TallyText(view.Tally), 17);
    if (view.Tally.Flagged) line += "  " + FlagLine(view.Tally);
    if (view.State == TSlotState::Working) {
        line += "  " + PadRight(SlotStepText(view), 30);
        line += "  " + PadRight(view.Percent < 0 ? "" : std::to_string(view.Percent) + "%", 4);
        line += "  " + PadRight(view.Rate > 0 ? RateText(view.Rate) : "", 10);
        line += "  " + PadRight(view.SecondsLeft >= 0 ? DurationText(view.SecondsLeft) : "", 5);
    } else if (SaysWhy(view.State) && !view.Lines.empty()) {
        line += "  " + view.Lines.front();
    }
    std::string last = LastResultText(view);
    if (!last.empty()) line += "  " + last;
    return line;
}

std::vector<std::string> TLiveScreen::Rows(int columns) const
{
    std::vector<std::string> rows =
        columns > 0 ? FitRows(header_, columns - 1, 2) : std::vector<std::string>{header_};
    rows.push_back(Row(CountersText(counters_, waiting_), columns));
    if (std::string scan = ScanWaitingText(scan_); !scan.empty()) rows.push_back(Row(scan, columns));
    int labelWidth = 0;
    for (const TSlotView& view : slots_) labelWidth = std::max(labelWidth, CharacterCount(view.Label));
    for (const TSlotView& view : slots_) rows.push_back(Row(SlotLine(view, labelWidth), columns));
    return rows;
}

void TLiveScreen::Draw(bool always)
{
    bool resized = !fixedColumns_ && TerminalResized();
    if (resized) {
        int columns = TerminalColumns(out_);
        resized = columns != columns_;
        columns_ = columns;
    }
    std::vector<std::string> rows = Rows(columns_);
    if (!always && !resized && rows == drawn_) return;
    std::string frame;
    if (drawnRows_ > 0) frame += "\x1b[" + std::to_string(drawnRows_) + "A";
    for (const std::string& row : rows) frame += "\r\x1b[K" + row + "\n";
    // Rows fewer than the last time (a header back on one row): nothing of them stays below.
    frame += "\x1b[J";
    std::fputs(frame.c_str(), out_);
    std::fflush(out_);
    drawnRows_ = rows.size();
    drawn_ = std::move(rows);
}

void TLiveScreen::SayAbove(const std::string& text)
{
    if (drawnRows_ > 0) std::fprintf(out_, "\x1b[%zuA\r\x1b[J", drawnRows_);
    std::fprintf(out_, "%s\n", text.c_str());
    drawnRows_ = 0;
    Draw(true);
}

void TLiveScreen::Begin(const TStationStart& start)
{
    SayNotes(start.Notes);
    if (std::string present = PresentText(start); !present.empty()) std::fprintf(out_, "%s\n", present.c_str());
    Draw(true);
}

void TLiveScreen::Event(const TViewEvent& event)
{
    switch (event.Kind) {
    case TViewEventKind::Record: SayAbove(event.Notice.Text); break;
    case TViewEventKind::Scan: SayAbove(event.Scan.Answer.Text); break;
    case TViewEventKind::Board:
        if (event.Slot < slots_.size()) slots_[event.Slot] = event.View;
        counters_ = event.Counters;
        break;
    default: break;
    }
}

void TLiveScreen::Skipped(uint64_t events) { SayAbove(SkippedText(events)); }

void TLiveScreen::Show(const TViewSnapshot& now)
{
    slots_ = now.Slots;
    counters_ = now.Counters;
    waiting_ = now.Waiting;
    scan_ = now.Scan;
    Draw();
}

void TLiveScreen::Summary(const TShiftEnd& end)
{
    if (!end.Slots.empty()) slots_ = end.Slots;
    counters_ = end.Counters;
    Draw();
    SayTextSummary(end);
    SayRecordEnd(end.Record);
}

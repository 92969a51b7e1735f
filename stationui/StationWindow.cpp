/*
 * Runs one station shift in a modal window. The constructor builds the view, the recorder and the
 * station in that order, then the lamps and labels. Any refusal met while setting up is kept and
 * only reported when StartStation is called. While the shift runs, Flush hands the view and its
 * cursor to FeedSink with the window as sink, which ends in Event, Skipped and Show: Event sends
 * each event to the slot logs, label notes or scan line, and Show redraws tiles and counters.
 * Closing goes through done and MayClose, and OpenStationWindow reopens the station after the
 * socket wizard saves.
 */
#include "stationui/StationWindow.h"

#include "labels/LabelPrinting.h"
#include "signals/SignalLights.h"
#include "report/ShiftReportFile.h"
#include "station/ProcessLook.h"
#include "station/StationJob.h"
#include "station/StationRecord.h"
#include "station/StationTexts.h"
#include "stationui/CrewBar.h"
#include "stationui/LearnWizard.h"
#include "stationui/SlotLogWindow.h"
#include "stationui/SlotTile.h"
#include "util/Dialogue.h"
#include "util/ExitStatus.h"
#include "util/TextFormat.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {
constexpr const char* Caption = "Станция";

QString Text(const std::string& s) { return QString::fromStdString(s); }

}   // namespace

// The per-slot vectors are sized from the file's slots here, so any slot index the file knows is
// valid in logs_, logWindows_ and the three logged vectors.
TStationWindow::TStationWindow(TStationFile file, std::unique_ptr<TStationJob> job, QWidget* owner)
    : QDialog(owner), file_(std::move(file)), job_(std::move(job)), logs_(file_.Slots.size()),
      logWindows_(file_.Slots.size()), loggedStates_(file_.Slots.size()), loggedSteps_(file_.Slots.size()),
      loggedLines_(file_.Slots.size())
{
    // A problem with the record settings is kept, not raised: the window is still built and
    // StartStation refuses with it later.
    TRecordSettings record;
    recordRefused_ = RecordSettingsOf(file_, record);
    // The records a hook did not take wait beside the run log, those of a shift before too.
    if (!recordRefused_ && record.Delivers()) recordRefused_ = OpenRecordSpool(record);
    // Each view starts with only its label and port from the file; the rest keeps its defaults
    // until the station publishes.
    std::vector<TSlotView> views(file_.Slots.size());
    for (size_t slot = 0; slot < views.size(); ++slot) {
        views[slot].Label = file_.Slots[slot].Label;
        views[slot].Socket = file_.Slots[slot].Port;
    }
    // view_, recorder_ and station_ are made in this order because each is handed a reference to
    // the one before; the destructor resets them in reverse.
    view_ = std::make_shared<TStationView>(std::move(views));
    recorder_ = std::make_unique<TStationRecorder>(*job_, std::move(record), *view_, *view_);
    station_ = std::make_unique<TStation>(file_, *job_, *recorder_);
    // Units' attempts go on from the earlier shifts of this station's run log, as on the command line.
    if (recorder_->Settings().Log) station_->CountUnitsFrom(recorder_->Settings().Log->Path());
    // Lamps and labels are opened after view_ and recorder_ because both are passed to them; their
    // refusal is reported only by StartStation.
    devicesRefused_ = OpenLineDevices();
    CreateControls();
    LayOutControls();
    // flushTimer_ starts here, before StartStation, so the window reads the view even before the
    // slots are watched; clockTimer_ waits for a started station.
    SizeToScreen();
    ConnectHandlers();
    ShowCounters(station_->Counters());
    flushTimer_->start();
}

TStationWindow::~TStationWindow()
{
    // The station's threads report to this window: they end before anything of it goes. A shift
    // the window did not end (the program ending) still gets its record ended.
    station_->Stop();
    EndLineDevices();
    if (started_) EndRecord();
    // The station holds a reference to the recorder, so it goes first.
    station_.reset();
    recorder_.reset();
}

TMaybeProblem TStationWindow::OpenLineDevices()
{
    // Lamps are tried first: when they refuse, the labels are never made, labels_ stays null and
    // ShowSlotLog offers no reprint.
    if (file_.Signals.Any()) {
        lights_ = std::make_unique<TSignalLights>(view_, file_.Signals);
        if (TMaybeProblem refused = lights_->Refusal()) return refused;
    }
    // Without a label section this returns nullopt and labels_ stays null.
    if (!file_.Label.Any()) return std::nullopt;
    // Each label line the printer reports is written to the recorder's run log through this
    // callback.
    labels_ = std::make_unique<TLabelPrinting>(view_, file_.Label, recorder_->Settings().Station,
                                               [this](const std::string& line) { recorder_->AppendToLog(line); });
    return labels_->Load();
}

void TStationWindow::EndLineDevices()
{
    if (labels_) labels_->Finish();
    if (lights_) lights_->Finish();
}

void TStationWindow::ReprintSlotLabel(size_t slot)
{
    // Reads the slot from the station, not the tile, so the id is that of the board the station
    // last finished.
    TSlotView view = station_->Slot(slot);
    const std::shared_ptr<TRunLog>& log = recorder_->Settings().Log;
    // Nothing to reprint before a board ended in the slot; without a run log there is no path to
    // give ReprintLabel.
    if (!view.HasResult || !log) {
        AppendLog(slot, QString::fromUtf8(log ? "  в этом гнезде ещё не было платы: печатать нечего"
                                              : "  этикетку не напечатать снова: у станции нет журнала (Log=)"));
        return;
    }
    std::string id = view.Last.Id, label, reason;
    // `reason` is read right after Run, so the code takes the lambda's results as complete once
    // Run returns.
    work_.Run([&] {
        TMaybeProblem failed = ReprintLabel(file_.Label, log->Path(), id, label);
        reason = failed ? failed->Reason() : std::string();
        // A log line is written whenever label text came back, even when printing then failed, so
        // the run log holds the failed reprint with its reason.
        if (!label.empty()) recorder_->AppendToLog(LabelLogLine(recorder_->Settings().Station, label, id, reason));
    });
    AppendLog(slot,
              Text("  этикетка платы " + id + (reason.empty() ? " напечатана снова" : " не напечатана: " + reason)));
    ShowLabelNote(slot, reason.empty());
}

void TStationWindow::EndRecord()
{
    // The final counters, crew and slot views go to the recorder; its result is what
    // ShowShiftSummary and OpenStationOnce read.
    recordEnd_ = recorder_->EndShift(station_->Counters(), station_->Crew(), station_->Slots());
}

namespace {
// The shift's yield report, written beside its run log for whoever looks after the bench; its
// path, or empty and `why` it was not written.
std::string WriteShiftReport(const std::string& log, std::string& why)
{
    TReportBuilder builder;
    // The report goes beside the log and is built from that one log. A read problem skips writing;
    // either problem leaves the path empty and its reason in `why`.
    std::string out = ReportPathBeside(log);
    TMaybeProblem problem = ReadReportLogs({log}, builder);
    if (!problem) problem = WriteReportFile(builder.Build(), LogsSource({log}), out);
    why = problem ? problem->Reason() : std::string();
    return problem ? std::string() : out;
}

// The summary as rich text, so that the report opens from the box: "Отчёт смены…" a link to the
// file, its path beside it.
std::string SummaryWithReportLink(const std::string& text, const std::string& report)
{
    // Escaping comes before newlines turn into <br>, so a "<" in a board's message shows as text,
    // not markup.
    QString html = QString::fromStdString(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QString path = QString::fromStdString(report);
    // The link holds the fully encoded file URL, so spaces or Cyrillic letters in the path
    // survive; the path shown beside it is escaped.
    html += QStringLiteral("<br><a href=\"%1\">%2</a> %3")
                .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), QString::fromUtf8("Отчёт смены…"),
                     path.toHtmlEscaped());
    return (QStringLiteral("<qt>") + html + QStringLiteral("</qt>")).toStdString();
}
}   // namespace

void TStationWindow::ShowShiftSummary()
{
    // A shift without a board and nothing to say of its record closes quietly.
    TStationCounters counters = station_->Counters();
    // Returns when EndRecord never ran, or when no board counted, none stopped and the record end
    // has no lines: counters 0 and 0 with no lines show no box.
    if (!recordEnd_ || (counters.Total() + counters.Stopped == 0 && recordEnd_->Lines.empty())) return;
    std::string text = ShiftSummaryText(counters, false);
    for (const std::string& line : SlotSummaryLines(station_->Slots())) text += "\n" + line;
    std::string report, notWritten;
    if (const std::shared_ptr<TRunLog>& log = recorder_->Settings().Log) {
        // An incomplete record is marked beside the log path and also turns the box into an error
        // box.
        text += "\nЖурнал смены: " + log->Path() + (recordEnd_->Complete() ? "" : " (записан не полностью)");
        report = WriteShiftReport(log->Path(), notWritten);
        if (!notWritten.empty()) text += "\nОтчёт смены не записан: " + notWritten;
    }
    for (const std::string& line : recordEnd_->Lines) text += "\n" + line;
    // With a written report the box gets the rich text with the link; otherwise the plain text.
    ShowMessageBox(this, "Итог смены", report.empty() ? text : SummaryWithReportLink(text, report),
                   recordEnd_->Complete() ? TBoxKind::Information : TBoxKind::Error);
}

bool TStationWindow::StartStation()
{
    // Checks run in the order run log, lamps and labels, then ports, so only the first refusal is
    // said; each one leaves started_ false.
    if (recordRefused_) {
        StatusLabel->setText(QString::fromUtf8("Станция не запущена."));
        ShowMessageBox(this, Caption,
                       "Журнал смены не открыт: " + recordRefused_->Reason() +
                           "\nПроверьте ключ Log в разделе [Record] файла станции.",
                       TBoxKind::Error);
        return false;
    }
    if (devicesRefused_) {
        StatusLabel->setText(QString::fromUtf8("Станция не запущена."));
        ShowMessageBox(this, Caption,
                       "Лампы и этикетки станции не запущены: " + devicesRefused_->Reason() +
                           "\nПроверьте разделы [Signals] и [Label] файла станции.",
                       TBoxKind::Error);
        return false;
    }
    std::vector<size_t> present = PresentSlots(file_);
    // Boards already seated are listed first; if the user declines, the station is told to leave
    // them, so they are programmed only after being pulled out and put back.
    if (!present.empty() && !ProgramPresentBoards(present)) station_->LeaveBoardsIn(present);
    // A Busy problem means another station holds a port; any other kind is reported as failing to
    // watch the port folders.
    if (TMaybeProblem failed = station_->Start()) {
        StatusLabel->setText(QString::fromUtf8("Станция не запущена."));
        ShowMessageBox(this, Caption,
                       failed->Kind() == TProblemKind::Busy
                           ? "Станция не запущена: " + failed->Reason() +
                                 "\nДве станции на одном гнезде записывали бы одну плату дважды."
                           : "Не удалось следить за портами гнёзд: " + failed->Reason() +
                                 "\nПроверьте файл станции и права на папки портов.",
                       TBoxKind::Error);
        return false;
    }
    ShowStartNotes(PortGrabberNotes());
    // Lamps, labels and clockTimer_ start only after the station has started, so a refused start
    // leaves them idle and the shift clock still.
    if (lights_) lights_->Start();
    if (labels_) labels_->Start();
    started_ = true;
    StatusLabel->setText(QString::fromUtf8("Станция работает: вставляйте платы в гнёзда."));
    clockTimer_->start();
    return true;
}

bool TStationWindow::ProgramPresentBoards(const std::vector<size_t>& present)
{
    std::string labels;
    // Labels are joined in the order of `present`: slots labelled A1 and A2 give "A1, A2".
    for (size_t slot : present) labels += (labels.empty() ? "" : ", ") + file_.Slots[slot].Label;
    // Only an explicit Yes programs them; the box defaults to No.
    return ShowMessageBox(this, Caption,
                          "В гнёздах уже есть платы: " + labels +
                              ".\nЗаписать их сейчас?\nНет: они не будут записаны, пока их не извлекут и не "
                              "вставят снова.",
                          TBoxKind::AskDefaultNo) == TAnswer::Yes;
}

void TStationWindow::ShowStartNotes(const std::vector<std::string>& notes)
{
    QStringList lines;
    for (const std::string& note : notes) lines << Text(note);
    NotesLabel->setText(lines.join(QLatin1Char('\n')));
    // An empty list hides the label instead of leaving a blank line.
    NotesLabel->setVisible(!lines.isEmpty());
}

bool TStationWindow::BoardsAtWork() const
{
    // Reads the states the tiles last drew, so it can lag the station by one flush; MayClose asks
    // the station directly.
    for (const TSlotTile* tile : Tiles)
        if (tile->State() == TSlotState::Working) return true;
    return false;
}

// Closing while boards are programmed cuts them short: asked first, as the main window asks. The
// station is stopped on a worker thread while the tiles go on showing how the boards end.
bool TStationWindow::MayClose()
{
    // While a worker job runs (a reprint or an earlier stop), closing is refused outright.
    if (work_.Busy()) return false;
    // Only a started, not yet stopped shift needs asking and stopping; after that every call
    // allows the close.
    if (started_ && !stopped_) {
        std::vector<TSlotView> views = station_->Slots();
        bool working = std::any_of(views.begin(), views.end(),
                                   [](const TSlotView& v) { return v.State == TSlotState::Working; });
        if (working && ShowMessageBox(this, "Внимание!",
                                      "Идёт запись плат. Остановить станцию и закрыть окно?\n"
                                      "Работа закончится после текущего обмена; платы, запись которых не закончена, "
                                      "придётся записать снова.",
                                      TBoxKind::AskDefaultNo) != TAnswer::Yes)
            return false;
        // Closing ends a shift that has boards (its summary written, its counters gone): not on a
        // stray click. A shift without a board has nothing to lose.
        TStationCounters counters = station_->Counters();
        // Stopped is added to Total(), so a shift whose only boards were stopped still asks before
        // ending.
        bool counted = counters.Total() + counters.Stopped > 0;
        if (!working && counted &&
            ShowMessageBox(this, "Внимание!",
                           "Закончить смену и закрыть окно станции?\n"
                           "Итоги смены будут записаны, счётчики начнутся заново.",
                           TBoxKind::AskDefaultNo) != TAnswer::Yes)
            return false;
        StatusLabel->setText(QString::fromUtf8("Станция останавливается..."));
        // The stop, the devices' end and the record's end run on the window's worker, so the
        // window is not blocked while they finish.
        work_.Run([this] {
            station_->Stop();
            EndLineDevices();
            EndRecord();   // a hook still running gets its grace here, not on the window's thread
        });
        // stopped_ keeps a second close from stopping again. Flush draws the last events before
        // the summary reads recordEnd_, which EndRecord set inside the worker job.
        stopped_ = true;
        clockTimer_->stop();
        Flush();
        ShowShiftSummary();
    }
    return true;
}

void TStationWindow::done(int result)
{
    // A refused MayClose keeps the dialog open and exec running.
    if (MayClose()) QDialog::done(result);
}

void TStationWindow::CloseClicked() { done(QDialog::Accepted); }

void TStationWindow::LearnClicked()
{
    // The flag is set before closing because OpenStationOnce reads it after exec. A declined close
    // leaves the window visible, and the flag is taken back.
    learnWanted_ = true;
    CloseClicked();
    if (isVisible()) learnWanted_ = false;   // the user kept the shift going
}

void TStationWindow::ShowSlotLog(size_t slot)
{
    // One log window per slot, held by a QPointer, so if it is destroyed the pointer reads null
    // and the next call makes a new one from the lines kept so far.
    if (!logWindows_[slot]) {
        logWindows_[slot] = new TSlotLogWindow(Text(file_.Slots[slot].Label), logs_[slot], this);
        // Reprint is offered only when the station has a label printer.
        if (labels_) logWindows_[slot]->OfferReprint([this, slot] { ReprintSlotLabel(slot); });
        logWindows_[slot]->show();
    }
    logWindows_[slot]->raise();
    logWindows_[slot]->activateWindow();
}

void TStationWindow::ShowSlot(size_t slot, const TSlotView& view) { Tiles[slot]->Show(view); }

void TStationWindow::ShowCounters(const TStationCounters& counters)
{
    PassedLabel->setText(QString::number(counters.Passed));
    FailedLabel->setText(QString::number(counters.Failed));
    // Yield shows a dash until a board is counted, and first pass until a unit is tried, so no
    // percentage of zero is shown.
    YieldLabel->setText(counters.Total() ? Text(DecimalText(counters.YieldPercent())) + QStringLiteral(" %")
                                         : QStringLiteral("—"));
    FirstPassLabel->setText(counters.UnitsTried ? Text(DecimalText(counters.FirstPassPercent())) + QStringLiteral(" %")
                                                : QStringLiteral("—"));
    RateLabel->setText(Text(BoardsPerHourText(counters)));
    // Hours are not padded and minutes and seconds are: 3725 seconds gives 1:02:05.
    int seconds = static_cast<int>(counters.ShiftSeconds);
    ShiftLabel->setText(QStringLiteral("%1:%2:%3")
                            .arg(seconds / 3600)
                            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    size_t waiting = recorder_->Waiting();
    // Records still waiting are shown only while there are some.
    WaitingLabel->setText(QString::fromUtf8("Записей ждут отправки: %1").arg(waiting));
    WaitingLabel->setVisible(waiting > 0);
}

void TStationWindow::AppendLog(size_t slot, const QString& line)
{
    logs_[slot].append(line);
    if (logs_[slot].size() > LogLimit) logs_[slot].removeFirst();
    if (logWindows_[slot]) logWindows_[slot]->Append(line);
}

void TStationWindow::Log(size_t slot, const TViewEvent& event, const QString& line)
{
    // Lines for a slot beyond the logs, such as NoSlot, are dropped. The stamp is the event's
    // time, not the time it is drawn.
    if (slot < logs_.size()) AppendLog(slot, Text(LocalClock(event.At)) + QStringLiteral("  ") + line);
}

// The log says what happened, not every move of the gauge.
void TStationWindow::LogState(const TViewEvent& event)
{
    size_t slot = event.Slot;
    const TSlotView& view = event.View;
    switch (event.Kind) {
    case TViewEventKind::State:
        // A state is logged only when it differs from the one last logged, so repeated State
        // events with the same state add nothing.
        if (view.State != loggedStates_[slot]) Log(slot, event, QString::fromUtf8(SlotStateText(view.State)));
        // Working begins a new board: the lines said for the last one are forgotten, so LogBoard
        // compares only with this board's messages.
        if (view.State == TSlotState::Working) loggedLines_[slot].clear();
        loggedStates_[slot] = view.State;
        // The step is stored with the state, so a following Step event with the same step is not
        // logged again.
        loggedSteps_[slot] = view.Step;
        break;
    case TViewEventKind::Step:
        // Empty steps are never logged.
        if (!view.Step.empty() && view.Step != loggedSteps_[slot])
            Log(slot, event, QStringLiteral("  ") + Text(view.Step));
        loggedSteps_[slot] = view.Step;
        break;
    case TViewEventKind::Message:
        for (const std::string& line : view.Lines) Log(slot, event, QStringLiteral("  ") + Text(line));
        // The lines are kept so that LogBoard leaves them out of the board's record.
        loggedLines_[slot].insert(loggedLines_[slot].end(), view.Lines.begin(), view.Lines.end());
        break;
    case TViewEventKind::Board: LogBoard(event); break;
    case TViewEventKind::Flag:
        Log(slot, event,
            QStringLiteral("  ") + (view.Tally.Flagged ? Text(FlagLine(view.Tally)) : QString::fromUtf8(FlagClearedLine)));
        break;
    case TViewEventKind::Record:
    // Event sends Record and Scan elsewhere before calling this, so they do nothing here.
    case TViewEventKind::Scan: break;
    }
}

// A board's end: how it ended and what its record adds to the messages already in the log (a
// failure's message is said once, when it came).
void TStationWindow::LogBoard(const TViewEvent& event)
{
    size_t slot = event.Slot;
    const TSlotView& view = event.View;
    // The state and step are stored as logged, so a State event carrying the same state after the
    // board's end stays silent.
    loggedStates_[slot] = view.State;
    loggedSteps_[slot] = view.Step;
    Log(slot, event, Text(BoardResultLine(view.Last)));
    std::vector<std::string>& said = loggedLines_[slot];
    // Record lines already said for this board are left out: with said {"A","B"} and the record
    // "A\nC", only C is logged.
    for (const std::string& line : TextLines(view.Last.Text))
        if (std::find(said.begin(), said.end(), line) == said.end()) Log(slot, event, QStringLiteral("  ") + Text(line));
    // Cleared so the next board starts with nothing said.
    said.clear();
}

// What became of a board's record: in its slot's log and, whole, in the status line, where the
// operator looks; what concerns the log as a whole, in the status line.
void TStationWindow::LogRecord(const TViewEvent& event)
{
    // Notices without a slot skip the slot log and go only to the status line.
    if (event.Slot != TViewEvent::NoSlot)
        for (const std::string& line : TextLines(event.Notice.Text))
            Log(event.Slot, event, QStringLiteral("  ") + Text(line));
    // Only label outcomes change the tile's note; the bound check keeps NoSlot and unknown slots
    // off the tiles.
    if (event.Slot < Tiles.size() &&
        (event.Notice.Event == TRecordEvent::LabelFailed || event.Notice.Event == TRecordEvent::LabelPrinted))
        ShowLabelNote(event.Slot, event.Notice.Event == TRecordEvent::LabelPrinted);
    std::string line = NoticeLine(event.Notice);
    // A notice for which NoticeLine gives no line stays in the slot log only; the status keeps its
    // last text.
    if (line.empty()) return;
    StatusLabel->setText(Text(line));
    StatusLabel->setToolTip(Text(event.Notice.Text));
}

// On the tile, after its last board: the label printed or not (the reason is in the slot's log).
void TStationWindow::ShowLabelNote(size_t slot, bool printed)
{
    // The note is tied to the station's current last board id, so it goes once another board ends.
    Tiles[slot]->SetLabelNote(station_->Slot(slot).Last.Id,
                              QString::fromUtf8(printed ? "этикетка напечатана" : "этикетка не напечатана"));
}

void TStationWindow::Event(const TViewEvent& event)
{
    // Record and Scan events are handled whatever their slot; the others only for slots that have
    // a tile.
    if (event.Kind == TViewEventKind::Record) LogRecord(event);
    else if (event.Kind == TViewEventKind::Scan) ShowScan(event.Scan);
    else if (event.Slot < Tiles.size()) LogState(event);
}

void TStationWindow::Skipped(uint64_t events) { StatusLabel->setText(Text(SkippedText(events))); }

void TStationWindow::Show(const TViewSnapshot& now)
{
    // Bounded by both the snapshot and the tiles, so neither is indexed past its end.
    for (size_t slot = 0; slot < now.Slots.size() && slot < Tiles.size(); ++slot) ShowSlot(slot, now.Slots[slot]);
    // The crew bar is locked while any tile shows a board at work.
    CrewBar->SetLocked(BoardsAtWork());
    ShowCrewWait();
    ShowCounters(now.Counters);
}

// A scan's answer, and what waits after it; a badge's operator in its field.
void TStationWindow::ShowScan(const TScanNews& news)
{
    std::string waiting = ScanWaitingText(news);
    ScanLabel->setText(Text(news.Answer.Text + (waiting.empty() ? "" : "  " + waiting + ".")));
    QPalette palette = ScanLabel->palette();
    // Refused scans get the failed border colour; other answers go back to the application's text
    // colour, so the red does not stay from an earlier refusal.
    palette.setColor(QPalette::WindowText, news.Answer.Kind == TScanKind::Refused
                                               ? TSlotTile::Border(TSlotState::Failed)
                                               : QApplication::palette().color(QPalette::WindowText));
    ScanLabel->setPalette(palette);
    // Only a badge fills the operator field, and only when the code differs from what is there.
    if (news.Answer.Kind == TScanKind::Badge && CrewBar->OperatorEdit->text() != Text(news.Answer.Code))
        CrewBar->OperatorEdit->setText(Text(news.Answer.Code));
}

// With Crew=required: the empty fields marked, and the status says why no board is programmed.
void TStationWindow::ShowCrewWait()
{
    static const QString waitText =
        QString::fromUtf8("Станция ждёт: укажите оператора и партию, без них платы не записываются (Crew=required).");
    // The missing fields are marked even before the start; the status line is touched only once
    // the station runs.
    bool missing = CrewBar->MarkMissing(file_.Job.Units.CrewRequired);
    if (!started_) return;
    // The running text comes back only if the status still shows this wait text, so a notice or
    // skip message put there meanwhile is kept.
    if (missing) StatusLabel->setText(waitText);
    else if (StatusLabel->text() == waitText)
        StatusLabel->setText(QString::fromUtf8("Станция работает: вставляйте платы в гнёзда."));
}

void TStationWindow::Flush() { FeedSink(*view_, cursor_, *this); }

void TStationWindow::ShowBenchFindings(const std::vector<TFinding>& findings)
{
    QStringList lines;
    for (const TFinding& finding : findings) {
        // Fine findings are skipped, so a check where everything is fine hides the label.
        if (finding.Level == TFindingLevel::Fine) continue;
        QString level = QString::fromUtf8(LevelText(finding.Level));
        // Blocking findings are bold, in upper case and in the failed colour; the finding text is
        // escaped because the label holds rich text.
        if (finding.Level == TFindingLevel::Blocking)
            level = QString("<b><span style=\"color:%1\">%2</span></b>")
                        .arg(TSlotTile::Border(TSlotState::Failed).name(), level.toUpper());
        lines << level + ": " + Text(FindingLine(finding)).toHtmlEscaped();
    }
    BenchLabel->setText(lines.join("<br>"));
    BenchLabel->setVisible(!lines.isEmpty());
    BenchLabel->setToolTip(BlocksShift(findings) ? QString::fromUtf8("Проверка машины (flasher-cli doctor): "
                                                                     "то, что помечено «МЕШАЕТ», устраните до смены")
                                                 : QString::fromUtf8("Проверка машины (flasher-cli doctor)"));
}

namespace {
// The sockets of the station file `path` learnt in the wizard; whether they were saved.
bool LearnSocketsOf(const std::string& path, QWidget* owner)
{
    std::string text;
    // A refusal to prepare the file's text is said in a box and counts as not saved, which ends
    // OpenStationWindow's loop.
    if (TMaybeProblem refused = StationTextToLearn(path, false, text)) {
        ShowMessageBox(owner, Caption, refused->Reason(), TBoxKind::Error);
        return false;
    }
    TLearnWizard wizard(path, text, LabelsToLearn(text, 0), SystemLearningBench(), owner);
    wizard.Start();
    wizard.exec();
    // Only a saved wizard makes the station open again.
    return wizard.Saved();
}

// The tower red while a refused job is said, where the file names lamps: the operator across the
// room sees the station is not working. Dark again (AtEnd) once the box is closed.
std::unique_ptr<TSignalLights> RefusalLights(const TStationFile& file)
{
    // No station exists yet, so the lamps get a view of empty slots of their own; lamps that
    // refuse are dropped without a word.
    if (!file.Signals.Any()) return nullptr;
    std::vector<TSlotView> views(file.Slots.size());
    auto lights = std::make_unique<TSignalLights>(std::make_shared<TStationView>(std::move(views)), file.Signals);
    if (lights->Refusal()) return nullptr;
    lights->ShowJobRefused();
    return lights;
}

int OpenStationOnce(const std::string& path, QWidget* owner, const std::function<void(TStationWindow&)>& opened,
                    bool& learn)
{
    // Reset first, so every early return leaves the caller's loop.
    learn = false;
    TStationFile file;
    if (TMaybeProblem bad = ReadStationFile(path, file)) {
        ShowMessageBox(owner, Caption, "Файл станции не принят:\n" + bad->Reason(), TBoxKind::Error);
        return ExitUsage;
    }
    auto job = std::make_unique<TStationJob>();
    if (TMaybeProblem refused = job->Load(file.Job)) {
        // Kept only while the box is open; the lamps are destroyed at the return.
        std::unique_ptr<TSignalLights> lights = RefusalLights(file);
        ShowMessageBox(owner, Caption, "Задание станции не принято:\n" + refused->Reason(), TBoxKind::Error);
        return ExitStatus(TOutcome::FileRefused);
    }
    // Checked before the window is built, because `file` is moved into it on the next line.
    std::vector<TFinding> findings = CheckBench({}, &file);   // before the shift, as flasher-cli doctor
    TStationWindow window(std::move(file), std::move(job), owner);
    window.ShowBenchFindings(findings);
    // Called before StartStation and exec, so the caller sees the window before the slots are
    // watched.
    if (opened) opened(window);
    // A refused run log gives the usage status; any other refusal, lamps and labels included,
    // gives the port status.
    if (!window.StartStation()) return window.RecordRefused() ? ExitUsage : ExitStatus(TOutcome::PortFailed);
    // Shown by exec: a window already shown would not become modal.
    window.exec();
    learn = window.LearnWanted();
    const std::optional<TShiftRecordEnd>& end = window.RecordEnd();
    // A missing record end counts as complete for the exit status.
    return ShiftExitStatus(window.Station().Counters(), !end || end->Complete(), false);
}
}   // namespace

int OpenStationWindow(const std::string& path, QWidget* owner, const std::function<void(TStationWindow&)>& opened)
{
    // Repeats while the shift was closed for learning and the wizard saved; otherwise returns the
    // last shift's status.
    for (;;) {
        bool learn = false;
        int status = OpenStationOnce(path, owner, opened, learn);
        if (!learn || !LearnSocketsOf(path, owner)) return status;
    }
}

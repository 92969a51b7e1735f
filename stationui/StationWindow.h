// TStationWindow: the production station in a window. At the top the job (firmware name and its
// SHA-256 prefix, fonts, loader block) and the shift's counters; below, one tile per slot in a
// fixed grid; a slot's event log on demand. It runs the same station core as `flasher-cli
// station` and is a sink over the same view (station/StationView.h): the core's threads publish
// into the view and never wait for the window; the window reads it on its own thread every
// FlushMs, so sixteen slots at work never flood it and a busy window never holds up a board. It keeps the same
// record as the command line (the station file's [Record]: the run log, the hook, the summary
// line at the shift's end) and shows the shift's summary before it closes.
#pragma once

#include "station/BenchCheck.h"
#include "station/Station.h"
#include "station/StationFile.h"
#include "station/StationRecorder.h"
#include "station/StationView.h"
#include "widgets/WindowWork.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;
class TCrewBar;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class TSlotLogWindow;
class TSlotTile;
class TStationJob;
class TSignalLights;
class TLabelPrinting;

class TStationWindow : public QDialog, public TStationSink {
    Q_OBJECT

public:
    // The station of `file` with its loaded `job`; nothing is watched until StartStation.
    TStationWindow(TStationFile file, std::unique_ptr<TStationJob> job, QWidget* owner = nullptr);
    ~TStationWindow() override;

    // Starts watching the slots; false (said in a box) when the ports cannot be watched or another
    // station watches one of them. Boards already in their slots are listed, and programmed only
    // when the user says so.
    bool StartStation();
    const TStation& Station() const { return *station_; }

    // The machine's check (flasher-cli doctor's) in the job box: each finding that is not fine, one
    // line each, those that block a shift marked.
    void ShowBenchFindings(const std::vector<TFinding>& findings);

    // Handlers.
    void CloseClicked();
    // The shift ends as by CloseClicked; then the sockets are learnt and the station opens again.
    void LearnClicked();
    // Whether the window closed for the sockets to be learnt.
    bool LearnWanted() const { return learnWanted_; }
    bool MayClose();
    void ShowSlotLog(size_t slot);
    // Draws a slot and the counters as given (the posted changes end here too).
    void ShowSlot(size_t slot, const TSlotView& view);
    void ShowCounters(const TStationCounters& counters);

    // The view the window reads (the station publishes into it).
    TStationView& View() { return *view_; }
    // What the window reads from the view, on its own thread.
    void Event(const TViewEvent& event) override;
    void Skipped(uint64_t events) override;
    void Show(const TViewSnapshot& now) override;
    // What became of the record when the shift ended; nothing before.
    const std::optional<TShiftRecordEnd>& RecordEnd() const { return recordEnd_; }
    // The run log could not be opened: the station did not start.
    bool RecordRefused() const { return recordRefused_.has_value(); }

    // A slot's event log as drawn so far, oldest first.
    const QStringList& SlotLog(size_t slot) const { return logs_[slot]; }
    // Whether a board is being programmed now.
    bool BoardsAtWork() const;

    // How often the window reads the view.
    static constexpr int FlushMs = 40;
    // Lines a slot's log keeps; the oldest go first.
    static constexpr int LogLimit = 2000;

    TCrewBar* CrewBar = nullptr;   // who works and which batch, at the top
    QGroupBox* JobGroup = nullptr;
    QLabel* FirmwareLabel = nullptr;
    QLabel* ExtrasLabel = nullptr;    // fonts and loader block, when the job has them
    QLabel* FileLabel = nullptr;      // the station file
    QLabel* WarningLabel = nullptr;   // what the job would fail that it need not; hidden when nothing
    QLabel* BenchLabel = nullptr;     // what the machine's check found before the shift; hidden when all is fine
    QGroupBox* CountersGroup = nullptr;
    QLabel* PassedLabel = nullptr;
    QLabel* FailedLabel = nullptr;
    QLabel* YieldLabel = nullptr;
    QLabel* FirstPassLabel = nullptr;   // units passed at their first attempt, "—" before any
    QLabel* ScanLabel = nullptr;        // the last scan and the code waiting; hidden without codes and badges
    QLabel* RateLabel = nullptr;      // boards per hour
    QLabel* ShiftLabel = nullptr;     // the shift's duration
    QLabel* WaitingLabel = nullptr;   // records waiting for the hook; hidden when none
    QLabel* StatusLabel = nullptr;
    QLabel* NotesLabel = nullptr;        // what the station says once at its start; hidden without it
    QScrollArea* TileScroll = nullptr;   // holds TilePanel
    QWidget* TilePanel = nullptr;
    std::vector<TSlotTile*> Tiles;
    QPushButton* CloseButton = nullptr;
    QPushButton* LearnButton = nullptr;   // the sockets learnt anew (stationui/LearnWizard.h)

public slots:
    // Every way of closing (CloseButton, Escape, the window manager) ends here.
    void done(int result) override;

private:
    // Whether to program the boards found in `present` slots at the start (asked in a box).
    bool ProgramPresentBoards(const std::vector<size_t>& present);
    void ShowStartNotes(const std::vector<std::string>& notes);
    void CreateControls();
    void LayOutControls();
    void SizeToScreen();
    void ConnectHandlers();
    // Draws what the view has that the window has not drawn yet.
    void Flush();
    // A line for `slot`'s log, stamped with the time it happened.
    void Log(size_t slot, const TViewEvent& event, const QString& line);
    void AppendLog(size_t slot, const QString& line);
    void LogState(const TViewEvent& event);
    void LogBoard(const TViewEvent& event);
    void LogRecord(const TViewEvent& event);
    void ShowLabelNote(size_t slot, bool printed);
    void ShowScan(const TScanNews& news);
    void ShowCrewWait();
    // Once the station has stopped: the record ended (kept lines, the summary line, the hooks).
    void EndRecord();
    void ShowShiftSummary();
    // The lamps and the label printer the file names, made ready; why not when they cannot be.
    TMaybeProblem OpenLineDevices();
    // The last boards' labels printed and the lamps to their end state (on the worker's thread).
    void EndLineDevices();
    // The label of `slot`'s last board printed again, said in the slot's log.
    void ReprintSlotLabel(size_t slot);

    TStationFile file_;
    std::unique_ptr<TStationJob> job_;
    TMaybeProblem recordRefused_;                  // the run log could not be opened: said when the station starts
    std::shared_ptr<TStationView> view_;           // before the recorder, which publishes into it
    std::unique_ptr<TStationRecorder> recorder_;   // before the station: it outlives the station's threads
    std::optional<TShiftRecordEnd> recordEnd_;
    TMaybeProblem devicesRefused_;            // lamps or labels cannot be driven: said when the station starts
    std::unique_ptr<TSignalLights> lights_;   // after the recorder: the labels write into its log
    std::unique_ptr<TLabelPrinting> labels_;
    std::unique_ptr<TStation> station_;
    TWindowWork work_{*this};
    QTimer* flushTimer_ = nullptr;
    QTimer* clockTimer_ = nullptr;   // the shift's duration and the boards per hour move on their own
    std::vector<QStringList> logs_;
    std::vector<QPointer<TSlotLogWindow>> logWindows_;
    bool started_ = false;
    bool stopped_ = false;
    bool learnWanted_ = false;

    TViewCursor cursor_;
    std::vector<TSlotState> loggedStates_;   // the state each slot's log has said last
    std::vector<std::string> loggedSteps_;
    // The message lines each slot's log has said for the board at work: its record repeats them.
    std::vector<std::vector<std::string>> loggedLines_;
};

// Where a window of `size` (no smaller than `minimum`) goes on a screen whose free area (the
// panels left out) is `available`, the window manager's frame around it being `frame`: the client's
// geometry, shrunk to the area when it has to be, its whole frame inside the area (the title bar
// first, when even the least size does not fit), centred on it.
QRect PlaceOnScreen(const QRect& available, QSize size, QSize minimum, const QMargins& frame);

// Reads the station file `path` and its job and shows the station window on it, modally, the
// station started. A refused file or job, a run log that cannot be opened or ports that cannot be
// watched are said in a box (the file's line and the reason) and no shift runs. Returns
// flasher-cli's status: 64 the file or its log refused, 4 the job refused, 3 the ports not
// watched, else the shift's (ShiftExitStatus: 7 when its record is not whole). `opened`, when
// given, is called with the window before it is shown. The window shows the machine's check
// (CheckBench) in its job box; closed by "Гнёзда…", the learning wizard runs on the file and,
// once it has saved the sockets, the station opens again on it.
int OpenStationWindow(const std::string& path, QWidget* owner = nullptr,
                      const std::function<void(TStationWindow&)>& opened = {});

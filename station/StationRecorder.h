// The station's record, kept by the core for both front ends: each board's line in the run log,
// whole or absent (a line the log does not take is kept, and handed again before the next one and
// at the shift's end), each record handed to the hook (contained, one process per record) and kept
// in the spool until the hook took it (a record the spool's file does not take is kept in memory and
// written before the next one, said until it is), and the shift's summary line at its end. The
// recorder stands between the station and the view (station/StationView.h): the view hears every
// board first, then the recorder keeps its record and says what became of it through a
// TRecordObserver (the view again).
//
//   TRecordSettings record;
//   if (TMaybeProblem refused = RecordSettingsOf(file, record)) ...   // before anything is watched
//   TStationRecorder recorder(job, record, view, view);
//   TStation station(file, job, recorder);
//   ... station.Start(), the shift, station.Stop() ...
//   TShiftRecordEnd end = recorder.EndShift(station.Counters());    // kept lines, summary, hooks ended
#pragma once

#include "delivery/MqttOptions.h"
#include "delivery/TopicNames.h"
#include "station/RecordSpool.h"
#include "station/Station.h"
#include "util/Problem.h"
#include "util/RunLog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSlotLock;
class TStationJob;

enum class TRecordEvent {
    Unwritten,      // a board's line is not in the run log: Reason says why; it is kept to be written later
    Written,        // a line kept earlier is in the log now
    LogReopened,    // the log was removed or replaced: opened anew by its path
    HookFailed,     // the hook did not take a board's record: it failed, overran its time or did not start
    Unspooled,      // a record is not in the spool's file: Reason says why; kept in memory, a kill would lose it
    Spooled,        // a record kept in memory only is in the spool's file now
    Unsettled,      // a record the hook took is still in the spool's file: it may be handed again after a restart
    DeviceFailed,   // a line's device (the signal module) stopped answering: said once, retried
    DeviceBack,     // it answers again
    LabelPrinted,   // a board's label was printed
    LabelFailed,    // a board's label was not printed: Reason says why; it can be printed again
};

struct TRecordNotice {
    TRecordEvent Event = TRecordEvent::Unwritten;
    std::string Label;    // the board's slot; empty for the log as a whole
    std::string Text;     // what happened, in the interface's words; a failed hook's last lines after it
    std::string Reason;   // the system's words, where the system failed
    // After this: board lines not in the log (Unwritten, Written, LogReopened); records waiting
    // for the hook (HookFailed); records in memory only (Unspooled, Spooled, Unsettled).
    int32_t Pending = 0;
};

class TRecordObserver {
public:
    virtual ~TRecordObserver() = default;
    // From a station thread, a hook's thread or the one ending the shift, possibly at once.
    virtual void RecordNoticed(const TRecordNotice& notice) = 0;
};

struct TRecordSettings {
    std::shared_ptr<TRunLog> Log;   // null: no run log
    std::string Hook;               // the command run per board; empty: none
    std::string HookFolder;         // where it runs; empty: this program's working folder
    double HookSeconds = 10;
    std::string HookName = "OnResult";   // how the texts name it: "--on-result" when the command line gave it
    // The records the hook has not taken yet (OpenRecordSpool); null: kept in memory for the shift.
    std::shared_ptr<TRecordSpool> Spool;
    std::string Station;       // the station's name in every record (StationNameOf)
    std::string StationFile;   // whose records: named to another program that finds the spool held
    // Held while the spool is open: a shift and --flush never rewrite one spool at once.
    std::shared_ptr<TSlotLock> SpoolHold;
    // The receivers the station speaks to itself ([Record] Mqtt=, Postgres=); with either, the hook
    // too is run in the spool's order, one record at a time.
    std::string Mqtt;   // the broker's options file, read into MqttOptions; empty: none
    TMqttOptions MqttOptions;
    std::string MqttTopic = DefaultTopicPrefix;
    std::string Postgres;   // a libpq service; empty: none
    bool Native() const { return !Mqtt.empty() || !Postgres.empty(); }
    bool Delivers() const { return Native() || !Hook.empty(); }
    // Each board's line as it is made, for a reader of the shift's records (the status page); called
    // on the station's thread, so it only keeps the line.
    std::function<void(const std::string& line)> Tap;
};

// Who opens a spool: a shift, or --flush without one.
enum class TSpoolUse { Shift, Flush };

// The record as the station file names it ([Record]): its run log opened, its hook, its broker's
// options read. Empty when taken; otherwise why the log cannot be appended to ("журнал PATH:
// reason") or the options file cannot be used ("настройки брокера PATH: reason").
TMaybeProblem RecordSettingsOf(const TStationFile& file, TRecordSettings& settings);
// The spool beside the settings' run log (LOG.spool; in memory without a log), with the records a
// shift before left waiting, for a hook, held by this process (SPOOL.lock beside it) until the
// settings' last copy goes. Empty when taken; otherwise why not ("очередь PATH: reason"), Busy when
// another shift or --flush holds it (which one, and what to do, said).
TMaybeProblem OpenRecordSpool(TRecordSettings& settings, TSpoolUse use = TSpoolUse::Shift);
// What a spool's lock file holds, and why a spool held with `text` cannot be opened.
std::string SpoolLockText(long process, const std::string& stationFile, TSpoolUse use);
std::string SpoolHeldReason(const std::string& text, TSpoolUse use);
// --flush: the spool's records handed to the hook in order, without a shift, until one is not
// taken (said through `notices`). How many were taken.
size_t FlushRecordSpool(const TRecordSettings& settings, TRecordObserver& notices);
// `path` opened as a run log into `log`; otherwise why not, as above.
TMaybeProblem OpenRecordLog(const std::string& path, std::shared_ptr<TRunLog>& log);

// How the record ended with the shift.
struct TShiftRecordEnd {
    int32_t Unwritten = 0;                     // board lines the log never took
    bool SummaryWritten = true;                // true also without a log
    std::vector<std::string> Unfinished;       // boards whose hook the shift's end cut short: "A1 (14:36:20)"
    std::vector<std::string> Lines;            // what to say of all that, in the interface's words
    std::vector<std::string> UnwrittenLines;   // the lines themselves, for the front end to save elsewhere
    int32_t Waiting = 0;                       // records the hook has not taken, in the spool's file
    int32_t Unspooled = 0;                     // records the hook has not taken, in memory only: lost now
    bool Complete() const { return Unwritten == 0 && SummaryWritten && Unspooled == 0; }
};

// How long a hook still running when the shift ends may go on, in the program's clock's ticks.
constexpr int64_t HookGraceMs = 2000;

class TStationRecorder : public TStationObserver {
public:
    TStationRecorder(const TStationJob& job, TRecordSettings settings, TStationObserver& next,
                     TRecordObserver& notices);
    ~TStationRecorder() override;   // hooks still running are ended at once
    TStationRecorder(const TStationRecorder&) = delete;
    TStationRecorder& operator=(const TStationRecorder&) = delete;

    void SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view) override;
    void BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters) override;
    void Scanned(const TScanNews& news) override;

    // Once the station has stopped: the kept lines written, the summary line, the hooks ended
    // (HookGraceMs for those still running). Once; a second call returns the same. The summary
    // carries the shift's crew and each slot's tally from `slots`.
    TShiftRecordEnd EndShift(const TStationCounters& counters, const TShiftCrew& crew = {},
                             const std::vector<TSlotView>& slots = {});
    const TRecordSettings& Settings() const;
    // A line of the log that is no board's record (what became of a board's label), after the
    // lines kept before it; kept like them when the log does not take it.
    void AppendToLog(const std::string& line);
    // Records the hook has not taken yet: waiting (refused, or left by a shift before) or handed
    // to it now.
    size_t Waiting() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

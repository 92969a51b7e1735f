/*
 * Records each finished board of a station shift and sees it delivered, while passing every slot
 * event on unchanged to the next observer. For each board it builds the JSON line and appends it
 * to the run log, holding any line the log refused and writing it first next time. It then adds
 * the line to the spool and either posts it to the hook or wakes the retrying delivery, which
 * hands it to the hook, the broker and the database. One mutex guards the held lines, the last
 * reasons, the unfinished runs and the presence. EndShift settles the log, waits out the
 * deliveries and reports what was left, once.
 */
#include "station/StationRecorder.h"

#include "delivery/MqttReceiver.h"
#include "delivery/PostgresReceiver.h"
#include "serial/Clock.h"
#include "station/HookRun.h"
#include "station/RecordHook.h"
#include "station/RecordReceivers.h"
#include "station/SlotLock.h"
#include "station/SpoolDelivery.h"
#include "station/StationJob.h"
#include "station/StationRecord.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace {
// Lines of a failed hook's output said with it.
constexpr size_t HookLinesSaid = 5;

// "A1 (14:36:20)": a board of the shift, by its slot and the time it ended (UTC, as the log has it).
std::string BoardName(const std::string& label, const std::string& endUtc)
{
    // An end of at least 19 characters is taken to be a YYYY-MM-DDTHH:MM:SS stamp, and characters
    // 11 to 18 give the time of day, so "A1" with "...T14:36:20Z" gives "A1 (14:36:20)". A shorter
    // end is shown whole.
    return label + " (" + (endUtc.size() >= 19 ? endUtc.substr(11, 8) : endUtc) + ")";
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    // ", " goes only between items; an empty list gives an empty string.
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The time limit as the user wrote it ("0.3", "10").
std::string SecondsAsGiven(double seconds)
{
    char text[32];
    // %g drops trailing zeros, so 10.0 prints as "10" and 0.3 as "0.3", matching how the limit was
    // written. It keeps six significant digits, and the 32-byte buffer holds any such output.
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// What went wrong with the hook, or empty when it took the record.
std::string HookFailureText(const std::string& name, const std::string& label, double limit, const THookRun& run)
{
    std::string text = "команда " + name + " для гнезда " + label;
    // A hook that never started has no status or output to report, only the error from starting
    // it.
    if (!run.Started) return text + " не запущена: " + run.Error;
    // A timeout is checked first, because a stopped run also has a status. A status of -1 is read
    // as a signal, any other nonzero status is given as a code, and status 0 without a timeout
    // means the hook took the record, hence the empty answer.
    if (run.TimedOut) text += " не уложилась в " + SecondsAsGiven(limit) + " с и остановлена";
    else if (run.Status == -1) text += " прервана сигналом";
    else if (run.Status != 0) text += " завершилась с кодом " + std::to_string(run.Status);
    else return {};
    // At most the last HookLinesSaid (5) lines of output are appended, and only when there are
    // any.
    std::string last = LastLines(run.Output, HookLinesSaid);
    return last.empty() ? text : text + "; последние строки её вывода:\n" + last;
}

// The slot a record names, for what is said about it.
std::string SlotOf(const std::string& json)
{
    // Parsing with exceptions off turns malformed text into a discarded value that is not an
    // object, so a broken line gives "?" instead of throwing.
    nlohmann::json record = nlohmann::json::parse(json, nullptr, false);
    if (record.is_object() && record.contains("slot") && record["slot"].is_string())
        return record["slot"].get<std::string>();
    return "?";
}

// "A1 (14:36:20)" of a record, by the slot and end it names.
std::string BoardOf(const std::string& json)
{
    nlohmann::json record = nlohmann::json::parse(json, nullptr, false);
    // Each missing or non-string field becomes "?" on its own, so a record with a slot but no end
    // gives "A1 (?)".
    auto text = [&](const char* key) {
        return record.is_object() && record.contains(key) && record[key].is_string() ? record[key].get<std::string>()
                                                                                     : std::string("?");
    };
    return BoardName(text("slot"), text("end"));
}

// The system's words in a spool's answer ("PATH: reason").
std::string SpoolReason(const TProblem& problem, const std::string& path)
{
    const std::string& reason = problem.Reason();
    // The spool's reason may start with its own path. That prefix is cut, because the notice names
    // the path already: with path "/q" and reason "/q: disk full" the result is "disk full".
    return reason.starts_with(path + ": ") ? reason.substr(path.size() + 2) : reason;
}

// A record that stayed in the spool's file after its hook took it.
TRecordNotice UnsettledNotice(const std::string& line, const TProblem& why, const std::string& path)
{
    // The count is 0 because the record already left the waiting list; the notice only warns that
    // it may be sent again after a restart.
    std::string reason = SpoolReason(why, path);
    return {TRecordEvent::Unsettled, SlotOf(line),
            "отметка об отправке записи платы " + BoardOf(line) + " не сохранена в очереди " + path + ": " + reason +
                "; после перезапуска запись может быть отправлена ещё раз",
            reason, 0};
}

struct TKeptLine {
    std::string Board;   // BoardName
    std::string Line;
};

// The hook among other receivers: one run per record, in the spool's order.
class THookReceiver : public TRecordReceiver {
public:
    // The settings are held by reference, so they must outlive the receiver. TImpl passes its own
    // Settings member, and FlushRecordSpool keeps its receivers inside the call.
    explicit THookReceiver(const TRecordSettings& settings) : settings_(settings) {}
    TReceived Deliver(const std::string& line, const TDeliveryCutOff& cutOff) override
    {
        const TRecordSettings& s = settings_;
        THookRun run = RunHook(s.Hook, s.HookFolder, line, s.HookSeconds, cutOff);
        // A run cut short is not reported as a failure: it returns whether it took the record,
        // with no text, so the delivery can retry it later without a message.
        if (run.Took() || run.CutShort) return {run.Took(), run.CutShort, {}, {}};
        return {false, false, HookFailureText(s.HookName, SlotOf(line), s.HookSeconds, run), run.Error};
    }

private:
    const TRecordSettings& settings_;
};

// The receivers `settings` name; `offline` the broker's will (empty: none, as for --flush).
std::unique_ptr<TRecordReceivers> ReceiversOf(const TRecordSettings& settings, const std::string& offline,
                                              TMqttReceiver*& mqtt)
{
    auto receivers = std::make_unique<TRecordReceivers>();
    // Reset first, so a caller never sees a stale pointer when no broker is configured or the
    // receiver could not be made.
    mqtt = nullptr;
    if (!settings.Hook.empty()) receivers->Add(std::make_unique<THookReceiver>(settings));
    if (!settings.Mqtt.empty()) {
        // A null result from MakeMqttReceiver leaves `mqtt` null and adds nothing, so the other
        // receivers still run. The receivers are added in the order hook, broker, database.
        std::unique_ptr<TMqttReceiver> made = MakeMqttReceiver(settings.MqttOptions, settings.MqttTopic,
                                                               settings.Station, offline);
        mqtt = made.get();
        if (made) receivers->Add(std::move(made));
    }
    if (!settings.Postgres.empty()) receivers->Add(std::make_unique<TPostgresReceiver>(settings.Postgres));
    return receivers;
}
}   // namespace

struct TStationRecorder::TImpl {
    // The board lines carry the command "station" and the job's image and fonts digests, and the
    // presence starts with the station's name, job and firmware file digest. Delivery needs Spool,
    // which is initialised from Settings.Spool; this works only because Settings is declared
    // before Spool.
    TImpl(const TStationJob& job, TRecordSettings settings, TStationObserver& next, TRecordObserver& notices)
        : Facts{"station", job.FirmwareSha256(), job.FontsSha256()}, Settings(std::move(settings)), Next(next),
          Notices(notices)
    {
        Presence.Station = Settings.Station;
        Presence.Job = job.FirmwareName();
        Presence.FirmwareSha256 = job.FirmwareFileSha256();
        // Without delivery there is no spool use, no Retry and no Hook, and Keep stops once the
        // log has the line.
        if (!Settings.Delivers()) return;
        // When OpenRecordSpool was not called, the records are kept in an unopened spool instead,
        // in memory only.
        if (!Spool) Spool = std::make_shared<TRecordSpool>();
        if (Settings.Native()) {
            // The offline message is given to the broker receiver up front, and the station
            // announces itself online before the delivery thread starts.
            Receivers = ReceiversOf(Settings, StationOfflineJson(Settings.Station), Mqtt);
            Retry = std::make_unique<TSpoolDelivery>(
                *Spool, [this](const std::string& line, const THookCutOff& cutOff) { return DeliverAll(line, cutOff); },
                [this](const std::string& line, const TProblem& why) { Unsettled(line, why); });
            PublishStatus(true);
        } else {
            // With the hook alone, each new record goes straight to TRecordHook, whose finished
            // runs arrive in HookEnded. Retry only redelivers the records those runs left in the
            // spool.
            Hook = std::make_unique<TRecordHook>(Settings.Hook, Settings.HookFolder, Settings.HookSeconds,
                                                 [this](const THookItem& item, const THookRun& run) {
                HookEnded(item, run);
            });
            Retry = std::make_unique<TSpoolDelivery>(
                *Spool, [this](const std::string& line, const THookCutOff& cutOff) { return Redeliver(line, cutOff); },
                [this](const std::string& line, const TProblem& why) { Unsettled(line, why); });
        }
        // Started last, once every member its callbacks use exists.
        Retry->Start();
    }
    ~TImpl()
    {
        // The runs' ends settle their records and say what became of them: before the rest goes.
        Hook.reset();
        Retry.reset();
        Receivers.reset();
    }

    const TRunFacts Facts;
    const TRecordSettings Settings;
    TStationObserver& Next;
    TRecordObserver& Notices;
    std::shared_ptr<TRecordSpool> Spool = Settings.Spool;
    std::unique_ptr<TSpoolDelivery> Retry;
    std::unique_ptr<TRecordHook> Hook;   // ends first: its runs' ends settle their records in the spool
    // With Mqtt= or Postgres=: every receiver, handed each record by the delivery (Retry).
    std::unique_ptr<TRecordReceivers> Receivers;
    TMqttReceiver* Mqtt = nullptr;   // among them: the station's presence goes there too

    // Guards the fields below. Keep and EndShift take it around log writes, so board lines and the
    // summary never interleave.
    std::mutex Lock;   // what follows
    // Log lines not yet written, oldest first. A new line joins them when any are waiting, so the
    // log always keeps board order.
    std::deque<TKeptLine> Kept;
    std::string LastReason;
    std::string LastSpoolReason;
    // Hook runs stopped by the end of the shift; UnfinishedLines holds each one's record at the
    // same index, so Ending can ask the spool which are still held.
    std::vector<std::string> Unfinished;
    std::vector<std::string> UnfinishedLines;   // their records, as the spool keeps them
    std::optional<TShiftRecordEnd> End;
    TStationPresence Presence;   // the counters and flags as they last changed
    std::map<std::string, bool> Flagged;

    // Empty when the shift has no log.
    std::string LogPath() const { return Settings.Log ? Settings.Log->Path() : std::string(); }
    void Keep(const TBoardRecord& record);
    // Appends `line`, saying a reopened log; the reason when the log did not take it. Locked.
    bool Append(const std::string& line, std::vector<TRecordNotice>& notices);
    // The kept lines, oldest first, until one is not taken. Locked.
    void WriteKept(std::vector<TRecordNotice>& notices);
    void HookEnded(const THookItem& item, const THookRun& run);
    // The spool takes `line` after the records it kept in memory only; said when it does not.
    void SpoolRecord(const std::string& line, const std::string& label, const std::string& board, bool handed);
    // Those kept in memory only that are in the spool's file now.
    void SaySpooledLater();
    void Unsettled(const std::string& line, const TProblem& why) { Say({UnsettledNotice(line, why, Spool->Path())}); }
    // The records in memory only as the shift ends, said in `end`.
    void SayInMemory(TShiftRecordEnd& end);
    bool Redeliver(const std::string& line, const THookCutOff& cutOff);
    bool DeliverAll(const std::string& line, const THookCutOff& cutOff);
    // The station's status on the broker, with `delivered` records about to leave the spool.
    void PublishStatus(bool online, int64_t delivered = 0);
    void BoardCounted(const TSlotView& view, const TStationCounters& counters);
    // A failed hand-over's text, then that the record waits.
    std::string WaitingText(std::string failure, const std::string& label, const std::string& line) const
    {
        while (!failure.empty() && failure.back() == '\n') failure.pop_back();
        if (!Spool->Path().empty() && !Spool->InFile(line))
            return failure + "\nзапись гнезда " + label + " будет отправлена снова, но в очереди " + Spool->Path() +
                   " её нет: она есть только в памяти";
        return failure + "\nзапись гнезда " + label + " ждёт в очереди" +
               (Spool->Path().empty() ? "" : " " + Spool->Path()) + " и будет отправлена снова";
    }
    // A hook's notice counts the records not yet taken, this one among them.
    int32_t WaitingNow() const { return static_cast<int32_t>(Spool->Kept()); }
    void Say(const std::vector<TRecordNotice>& notices)
    {
        for (const TRecordNotice& notice : notices) Notices.RecordNoticed(notice);
    }
    TShiftRecordEnd Ending(const TStationCounters& counters, const TShiftCrew& crew,
                           const std::vector<TSlotView>& slots);
};

// Three lines: the process id, the station file and who holds the lock, "flush" or "shift".
// SpoolHeldReason reads them back in the same order.
std::string SpoolLockText(long process, const std::string& stationFile, TSpoolUse use)
{
    return std::to_string(process) + "\n" + stationFile + "\n" + (use == TSpoolUse::Flush ? "flush" : "shift") + "\n";
}

std::string SpoolHeldReason(const std::string& text, TSpoolUse use)
{
    // Missing lines read as empty strings. An empty process leaves out the bracketed details, and
    // an empty file shows "?".
    std::istringstream lines(text);
    std::string process, file, holder;
    std::getline(lines, process);
    std::getline(lines, file);
    std::getline(lines, holder);
    std::string who = holder == "flush" ? "её отправляет flasher-cli station --flush"
                                        : "в неё пишет идущая смена станции";
    if (!process.empty())
        who += " (файл станции " + (file.empty() ? std::string("?") : file) + ", процесс " + process + ")";
    // Three cases: a --flush holds the lock; this run is a --flush while a shift holds it; or two
    // shifts share one log.
    std::string advice;
    if (holder == "flush") advice = "Дождитесь конца --flush и начните снова.";
    else if (use == TSpoolUse::Flush)
        advice = "Записи из неё отправит сама идущая смена; --flush нужен, только когда станция остановлена.";
    else advice = "Две станции с одним журналом теряли бы записи друг друга: дайте этой станции свой журнал (Log=).";
    return "занята: " + who + ".\n" + advice;
}

namespace {
// The spool's lock, beside it; empty when taken (or no lock can be kept there).
TMaybeProblem HoldSpool(const std::string& path, TSpoolUse use, TRecordSettings& settings)
{
    auto hold = std::make_shared<TSlotLock>();
    // The lock file sits next to the spool under a ".lock" suffix. A refusal's reason is read as
    // the holder's three lines, which SpoolHeldReason turns into words.
    TMaybeProblem taken = hold->TakeFile(path + ".lock", SpoolLockText(ThisProcessId(), settings.StationFile, use));
    if (taken) return TProblem(TProblemKind::Busy, SpoolHeldReason(taken->Reason(), use));
    // The hold is kept only on success, and lasts as long as the settings keep SpoolHold.
    settings.SpoolHold = std::move(hold);
    return std::nullopt;
}
}   // namespace

TMaybeProblem OpenRecordSpool(TRecordSettings& settings, TSpoolUse use)
{
    auto spool = std::make_shared<TRecordSpool>();
    // The spool's path follows the log's, so RecordSettingsOf must have opened the log first.
    // Without a log the path is empty: no lock is taken and the spool is opened with no file.
    std::string path = settings.Log ? SpoolPathFor(settings.Log->Path()) : std::string();
    // The lock is taken before the spool is opened, so a second process is refused before it reads
    // or writes the spool.
    if (TMaybeProblem held = path.empty() ? std::nullopt : HoldSpool(path, use, settings))
        return TProblem(held->Kind(), "очередь " + path + " " + held->Reason());
    if (TMaybeProblem refused = spool->Open(path))
        return TProblem(refused->Kind(), "очередь " + path + ": " + refused->Reason());
    // settings.Spool is set only when both steps succeed; on failure it keeps its earlier value.
    settings.Spool = std::move(spool);
    return std::nullopt;
}

TMaybeProblem OpenRecordLog(const std::string& path, std::shared_ptr<TRunLog>& log)
{
    // The log is assigned only after it opened, so a refusal leaves `log` unchanged.
    auto opened = std::make_shared<TRunLog>();
    if (TMaybeProblem refused = opened->Open(path))
        return TProblem(refused->Kind(), "журнал " + path + ": " + refused->Reason());
    log = std::move(opened);
    return std::nullopt;
}

TMaybeProblem RecordSettingsOf(const TStationFile& file, TRecordSettings& settings)
{
    // Cleared first, so nothing from a previous call survives, including an earlier log, spool or
    // lock.
    settings = {};
    settings.StationFile = file.Path;
    settings.Station = StationNameOf(file);
    settings.Hook = file.Record.OnResult;
    settings.HookFolder = file.Folder;
    settings.HookSeconds = file.Record.OnResultSeconds;
    settings.Mqtt = file.Record.Mqtt;
    settings.MqttTopic = file.Record.MqttTopic;
    settings.Postgres = file.Record.Postgres;
    // The broker's options are read only when Mqtt= names a file. The log is opened last and only
    // when Log= is set; the spool is left to OpenRecordSpool.
    if (!settings.Mqtt.empty())
        if (TMaybeProblem refused = ReadMqttOptions(settings.Mqtt, settings.MqttOptions))
            return TProblem(refused->Kind(), "настройки брокера " + settings.Mqtt + ": " + refused->Reason());
    if (file.Record.Log.empty()) return std::nullopt;
    return OpenRecordLog(file.Record.Log, settings.Log);
}

bool TStationRecorder::TImpl::Append(const std::string& line, std::vector<TRecordNotice>& notices)
{
    // Called with Lock held. A reopened log is reported even when the write then fails, and the
    // count in the notice is how many lines are still held.
    TLogAppend append = Settings.Log->Append(line);
    if (append.Reopened)
        notices.push_back({TRecordEvent::LogReopened,
                           {},
                           "журнал " + LogPath() + " был удалён или заменён: открыт заново",
                           {},
                           static_cast<int32_t>(Kept.size())});
    // LastReason keeps the newest refusal for the notices and the shift's end; a success leaves it
    // as it was.
    if (!append.Written) LastReason = append.Reason;
    return append.Written;
}

void TStationRecorder::TImpl::WriteKept(std::vector<TRecordNotice>& notices)
{
    // Stops at the first refusal, leaving that line and every later one held, so order is kept.
    // Each written line gives its own notice with the count still left.
    while (!Kept.empty() && Append(Kept.front().Line, notices)) {
        std::string board = Kept.front().Board;
        Kept.pop_front();
        notices.push_back({TRecordEvent::Written,
                           board.substr(0, board.rfind(" (")),
                           "отложенная строка платы " + board + " записана в журнал " + LogPath(),
                           {},
                           static_cast<int32_t>(Kept.size())});
    }
}

void TStationRecorder::TImpl::Keep(const TBoardRecord& record)
{
    std::string line = StationRecordJson(Facts, Settings.Station, record);
    // Tap sees every line before the log or the spool, whether or not they take it.
    if (Settings.Tap) Settings.Tap(line);
    std::string board = BoardName(record.Label, record.EndUtc);
    std::vector<TRecordNotice> notices;
    if (Settings.Log) {
        std::lock_guard guard(Lock);
        // In order: a line kept earlier goes before this one.
        WriteKept(notices);
        // While older lines are still held, the new line is queued without trying, so it cannot
        // land before them. LastReason then comes from WriteKept's refusal.
        if (!Kept.empty() || !Append(line, notices)) {
            Kept.push_back({board, line});
            notices.push_back({TRecordEvent::Unwritten, record.Label,
                               "строка платы " + board + " не записана в журнал " + LogPath() + ": " + LastReason +
                                   "; она сохранена и будет записана вместе со следующей",
                               LastReason, static_cast<int32_t>(Kept.size())});
        }
    }
    // Notices are said after the lock is released, so an observer that calls back in cannot
    // deadlock.
    Say(notices);
    // Whatever became of the line: the hook hears every board, and the spool keeps it until the
    // hook took it.
    if (!Retry) return;
    // `handed` tells the spool whether the hook is being given this line directly; otherwise Retry
    // is woken to deliver it.
    SpoolRecord(line, record.Label, board, Hook != nullptr);
    if (Hook) Hook->Post({record.Label, record.EndUtc, line});
    else Retry->Wake();
}

void TStationRecorder::TImpl::SpoolRecord(const std::string& line, const std::string& label, const std::string& board,
                                          bool handed)
{
    // Each Add may also write earlier in-memory records to the file, and those are announced
    // whether or not this line failed.
    TMaybeProblem failed = Spool->Add(line, handed);
    SaySpooledLater();
    if (!failed) return;
    std::string reason = SpoolReason(*failed, Spool->Path());
    {
        std::lock_guard guard(Lock);
        // Remembered for the shift's end, which names why records stayed in memory.
        LastSpoolReason = reason;
    }
    Say({{TRecordEvent::Unspooled, label,
          "запись платы " + board + " не сохранена в очереди " + Spool->Path() + ": " + reason +
              "; она есть только в памяти и будет записана в очередь вместе со следующей",
          reason, static_cast<int32_t>(Spool->InMemoryCount())}});
}

void TStationRecorder::TImpl::SaySpooledLater()
{
    std::vector<std::string> written = Spool->TakeWrittenLater();
    if (written.empty()) return;
    // One count for the whole batch: the records still in memory after these were written.
    int32_t left = static_cast<int32_t>(Spool->InMemoryCount());
    std::vector<TRecordNotice> notices;
    for (const std::string& line : written)
        notices.push_back({TRecordEvent::Spooled,
                           SlotOf(line),
                           "отложенная запись платы " + BoardOf(line) + " сохранена в очереди " + Spool->Path(),
                           {},
                           left});
    Say(notices);
}

void TStationRecorder::TImpl::SayInMemory(TShiftRecordEnd& end)
{
    // A last try to write the in-memory records to the file before they are counted.
    Spool->WriteInMemory();
    SaySpooledLater();
    std::vector<std::string> boards;
    for (const std::string& line : Spool->InMemory()) boards.push_back(BoardOf(line));
    // Records still in memory leave the waiting count, so Waiting covers only records that will
    // survive: 5 waiting with 2 in memory gives Unspooled 2 and Waiting 3.
    end.Unspooled = static_cast<int32_t>(boards.size());
    end.Waiting -= end.Unspooled;
    if (boards.empty()) return;
    std::string reason;
    {
        std::lock_guard guard(Lock);
        reason = LastSpoolReason;
    }
    std::string said = "записи плат " + Joined(boards) + " не сохранены в очереди " + Spool->Path() + " (" + reason +
                       ") и не отправлены: они пропадут с концом смены";
    // The log is named only when every line reached it, since only then does it hold these boards.
    if (Settings.Log && end.Unwritten == 0) said += "; их строки есть в журнале " + LogPath();
    end.Lines.push_back(said);
}

void TStationRecorder::TImpl::HookEnded(const THookItem& item, const THookRun& run)
{
    // Retry hears of the refusal before the record is settled in the spool, and is woken only
    // after, so a redelivery finds it still there.
    if (!run.Took()) Retry->Refused();
    SettleInSpool(*Spool, item.Json, run.Took(),
                  [this](const std::string& line, const TProblem& why) { Unsettled(line, why); });
    if (!run.Took()) Retry->Wake();
    // A run stopped by the shift's end is noted for Ending without a failure message; Ending
    // reports it only if the spool still holds its record.
    if (run.CutShort) {
        std::lock_guard guard(Lock);
        Unfinished.push_back(BoardName(item.Label, item.End));
        UnfinishedLines.push_back(item.Json);
        return;
    }
    std::string failure = HookFailureText(Settings.HookName, item.Label, Settings.HookSeconds, run);
    if (!failure.empty())
        Say({{TRecordEvent::HookFailed, item.Label, WaitingText(failure, item.Label, item.Json), run.Error,
              WaitingNow()}});
}

bool TStationRecorder::TImpl::Redeliver(const std::string& line, const THookCutOff& cutOff)
{
    THookRun run = RunHook(Settings.Hook, Settings.HookFolder, line, Settings.HookSeconds, cutOff);
    // As with THookReceiver, a run cut short returns false silently and is tried again later.
    if (run.Took() || run.CutShort) return run.Took();
    std::string label = SlotOf(line);
    std::string failure = HookFailureText(Settings.HookName, label, Settings.HookSeconds, run);
    Say({{TRecordEvent::HookFailed, label, WaitingText(failure, label, line), run.Error, WaitingNow()}});
    return false;
}

bool TStationRecorder::TImpl::DeliverAll(const std::string& line, const THookCutOff& cutOff)
{
    // Each receiver's refusal is said through the callback with its own text, while the result is
    // true only when every receiver took the line.
    bool all = Receivers->Deliver(line, cutOff, [this](const std::string& refused, const TReceived& answer) {
        std::string label = SlotOf(refused);
        Say({{TRecordEvent::HookFailed, label, WaitingText(answer.Why, label, refused), answer.Reason, WaitingNow()}});
    });
    // A delivered record is subtracted from the waiting count before the spool drops it: with 3
    // kept and all taken, the broker hears 2 waiting.
    PublishStatus(true, all ? 1 : 0);
    return all;
}

void TStationRecorder::TImpl::PublishStatus(bool online, int64_t delivered)
{
    // Without a broker nothing is built. After Ending clears Mqtt, later calls do nothing.
    if (!Mqtt) return;
    std::string json;
    {
        std::lock_guard guard(Lock);
        Presence.Online = online;
        Presence.Flagged.clear();
        // Rebuilt from the map each time, so a slot whose flag was cleared drops out. std::map
        // puts labels in sorted order.
        for (const auto& [label, flagged] : Flagged)
            if (flagged) Presence.Flagged.push_back(label);
        // Clamped at 0 so the count never goes below zero.
        Presence.Waiting = std::max<int64_t>(static_cast<int64_t>(Spool->Kept()) - delivered, 0);
        json = StationStatusJson(Presence);
    }
    Mqtt->PublishStatus(json);
}

void TStationRecorder::TImpl::BoardCounted(const TSlotView& view, const TStationCounters& counters)
{
    if (!Mqtt) return;
    {
        std::lock_guard guard(Lock);
        Presence.Counters = counters;
        // The map keeps each slot's latest flag by label, so the presence shows the current flags,
        // not a history.
        Flagged[view.Label] = view.Tally.Flagged;
    }
    PublishStatus(true);
}

size_t FlushRecordSpool(const TRecordSettings& settings, TRecordObserver& notices)
{
    // Nothing to flush without a spool or a configured delivery; the result is 0.
    if (!settings.Spool || !settings.Delivers()) return 0;
    const std::string& path = settings.Spool->Path();
    if (settings.Native()) {
        TMqttReceiver* mqtt = nullptr;
        // No offline message here, so a --flush does not announce the station's presence.
        std::unique_ptr<TRecordReceivers> receivers = ReceiversOf(settings, {}, mqtt);
        auto deliver = [&](const std::string& line, const THookCutOff& cutOff) {
            return receivers->Deliver(line, cutOff, [&](const std::string& refused, const TReceived& answer) {
                // The waiting count is 0 here: a flush reports refusals only.
                notices.RecordNoticed({TRecordEvent::HookFailed, SlotOf(refused), answer.Why, answer.Reason, 0});
            });
        };
        return FlushSpool(*settings.Spool, deliver, [&](const std::string& line, const TProblem& why) {
            notices.RecordNoticed(UnsettledNotice(line, why, path));
        });
    }
    auto deliver = [&](const std::string& line, const THookCutOff& cutOff) {
        THookRun run = RunHook(settings.Hook, settings.HookFolder, line, settings.HookSeconds, cutOff);
        // Unlike the shift's delivery, any run that did not take the record, cut short or not, is
        // reported as a failure.
        if (run.Took()) return true;
        std::string label = SlotOf(line);
        notices.RecordNoticed({TRecordEvent::HookFailed, label,
                               HookFailureText(settings.HookName, label, settings.HookSeconds, run), run.Error, 0});
        return false;
    };
    return FlushSpool(*settings.Spool, deliver, [&](const std::string& line, const TProblem& why) {
        notices.RecordNoticed(UnsettledNotice(line, why, path));
    });
}

TShiftRecordEnd TStationRecorder::TImpl::Ending(const TStationCounters& counters, const TShiftCrew& crew,
                                                const std::vector<TSlotView>& slots)
{
    TShiftRecordEnd end;
    std::vector<TRecordNotice> notices;
    {
        std::lock_guard guard(Lock);
        // The held lines are retried before the summary, and whatever stays held is both counted
        // in the summary and returned in UnwrittenLines for the caller.
        if (Settings.Log) {
            WriteKept(notices);
            end.Unwritten = static_cast<int32_t>(Kept.size());
            std::vector<std::string> boards;
            for (const TKeptLine& kept : Kept) {
                boards.push_back(kept.Board);
                end.UnwrittenLines.push_back(kept.Line);
            }
            if (!Kept.empty())
                end.Lines.push_back("в журнал " + LogPath() + " не записаны строки плат: " + Joined(boards) + " (" +
                                    LastReason + ")");
            end.SummaryWritten = Append(
                StationSummaryJson(Facts, Settings.Station, counters, end.Unwritten, crew, slots), notices);
            if (!end.SummaryWritten)
                end.Lines.push_back("итог смены не записан в журнал " + LogPath() + ": " + LastReason);
        }
    }
    Say(notices);
    if (Retry) {
        // HookGraceMs is converted through Clock::RealDuration into seconds, and both Hook and
        // Retry get the same grace.
        auto grace = std::chrono::duration<double>(Clock::RealDuration(HookGraceMs)).count();
        if (Hook) Hook->Finish(grace);
        // A last try for what waits: the receiver may be back.
        Retry->Finish(grace);
        // A run that was stopped counts as unfinished only if its record is still in the spool.
        std::lock_guard guard(Lock);
        // Those the last try delivered did get their records.
        for (size_t i = 0; i < Unfinished.size(); ++i)
            if (Spool->Holds(UnfinishedLines[i])) end.Unfinished.push_back(Unfinished[i]);
        end.Waiting = WaitingNow();
    }
    // Spool exists whenever Retry does, and only then.
    if (Retry) SayInMemory(end);
    // The broker hears the station leave with its last counts, then the connection ends.
    PublishStatus(false);
    Receivers.reset();
    // Cleared so that later BoardCounted or PublishStatus calls publish nothing.
    Mqtt = nullptr;
    if (!end.Unfinished.empty()) {
        std::string line = "команда " + Settings.HookName +
                           " не успела до конца смены и остановлена; записи этих плат она не получила: " +
                           Joined(end.Unfinished);
        if (Settings.Log && end.Unwritten == 0) line += " (их строки есть в журнале " + LogPath() + ")";
        end.Lines.push_back(line);
    }
    // With a spool file, the waiting records survive for the next start or a --flush. Without one
    // they are lost, which is said as well.
    if (end.Waiting > 0 && !Spool->Path().empty())
        end.Lines.push_back("записей ждут отправки: " + std::to_string(end.Waiting) + "; они сохранены в " +
                            Spool->Path() + " и будут отправлены при следующем запуске станции или командой " +
                            "flasher-cli station --flush");
    else if (end.Waiting > 0)
        end.Lines.push_back("записей не отправлено: " + std::to_string(end.Waiting) +
                            "; без журнала (Log= в [Record] или --log) они не сохраняются");
    return end;
}

TStationRecorder::TStationRecorder(const TStationJob& job, TRecordSettings settings, TStationObserver& next,
                                   TRecordObserver& notices)
    : impl_(std::make_unique<TImpl>(job, std::move(settings), next, notices))
{
}

TStationRecorder::~TStationRecorder() = default;

void TStationRecorder::SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view)
{
    impl_->Next.SlotChanged(slot, event, view);
}

void TStationRecorder::Scanned(const TScanNews& news) { impl_->Next.Scanned(news); }

// The next observer hears the board before its line is recorded, and the broker's counts come
// last.
void TStationRecorder::BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters)
{
    impl_->Next.BoardFinished(slot, view, counters);
    impl_->Keep(view.Last);
    impl_->BoardCounted(view, counters);
}

TShiftRecordEnd TStationRecorder::EndShift(const TStationCounters& counters, const TShiftCrew& crew,
                                           const std::vector<TSlotView>& slots)
{
    {
        std::lock_guard guard(impl_->Lock);
        // Later calls return the first result, so the log gets one summary however often the shift
        // is ended.
        if (impl_->End) return *impl_->End;
    }
    // Called without holding Lock, because Ending takes it itself and std::mutex is not recursive.
    TShiftRecordEnd end = impl_->Ending(counters, crew, slots);
    std::lock_guard guard(impl_->Lock);
    impl_->End = end;
    return end;
}

const TRecordSettings& TStationRecorder::Settings() const { return impl_->Settings; }

void TStationRecorder::AppendToLog(const std::string& line)
{
    if (!impl_->Settings.Log) return;
    std::vector<TRecordNotice> notices;
    {
        std::lock_guard guard(impl_->Lock);
        impl_->WriteKept(notices);
        // Uses the same order rule as Keep. A refused line is held under its slot and "
        // (этикетка)", is written with the next line, and never goes to the spool or the hook.
        if (!impl_->Kept.empty() || !impl_->Append(line, notices))
            impl_->Kept.push_back({SlotOf(line) + " (этикетка)", line});
    }
    impl_->Say(notices);
}

// 0 when delivery was never set up.
size_t TStationRecorder::Waiting() const { return impl_->Spool ? impl_->Spool->Kept() : 0; }

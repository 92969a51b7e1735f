/*
 * Runs a station. One watcher thread looks at every slot's port, moves each slot through its
 * states, and starts a thread per board or per socket switching. A board's thread waits for the
 * crew and its unit code, may pass the factory's check-in, runs the job, then judges and publishes
 * the record. Views, counters, crew and pairing live under Lock. Each observer call is made under
 * NotifyLock, so the front end hears changes in the order they were applied. Start locks every
 * socket before the watcher runs, and Stop raises every stop flag and then joins the watcher and
 * each slot's thread.
 */
#include "station/Station.h"

#include "board/BoardWorkflows.h"
#include "serial/Clock.h"
#include "serial/PortList.h"
#include "station/PortArrival.h"
#include "station/PortWatch.h"
#include "station/CheckIn.h"
#include "station/ScannerReader.h"
#include "station/UnitHistory.h"
#include "station/ProcessLook.h"
#include "station/SlotDialogue.h"
#include "station/SlotLock.h"
#include "station/SlotPowerCycle.h"
#include "station/StationJob.h"
#include "station/StationRules.h"
#include "util/RecordId.h"
#include "util/UtcTime.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {
using SteadyClock = std::chrono::steady_clock;

constexpr const char* ScanCodeText = "отсканируйте код платы";
constexpr const char* CrewWaitText =
    "Укажите оператора и партию: без них станция не записывает платы (Crew=required).";
constexpr const char* CheckInStep = "Проверка на заводе";
// How often a waiting board looks at the shift's end and its deadline besides being woken.
constexpr auto WaitSlice = std::chrono::milliseconds(200);

// Shown on a slot whose board was already in its socket at the first look after Start.
constexpr const char* PresentBoardText =
    "Плата была в гнезде при запуске станции и не записана.\nЧтобы записать её, извлеките плату и вставьте снова.";

// One slot. Entry is fixed and View is read and written under Lock. Stop is read by the job's
// link, and the fields marked watcher's are touched only by the watcher thread. Job holds the last
// thread run for the slot and is joined before the next one starts.
struct TSlot {
    TSlotEntry Entry;
    TSlotView View;
    std::atomic<bool> Stop{false};
    bool PulledDuringJob = false;   // watcher's: the port went away while the job ran
    uint64_t SeenRemovals = 0;      // watcher's
    uint32_t SettleStart = 0;       // watcher's: tick the port appeared
    bool LeaveAtStart = false;      // watcher's, until its first look: a board there then is left alone
    // Replaced for every slot at once by UseUsbTree.
    std::unique_ptr<TSlotPowerCycle> Power;
    std::thread Job;                // the board's job, or the switching of its socket
};
}   // namespace

// Operator-facing text for each state. SlotStateKey below gives the machine key for the same
// states.
const char* SlotStateText(TSlotState state)
{
    switch (state) {
    case TSlotState::Idle: return "ожидание";
    case TSlotState::Settling: return "плата вставлена";
    case TSlotState::Working: return "работа";
    case TSlotState::Passed: return "годна";
    case TSlotState::Failed: return "брак";
    case TSlotState::Stopped: return "остановлена";
    case TSlotState::Busy: return "гнездо занято другой программой";
    case TSlotState::Present: return "не записана";
    case TSlotState::Waiting: return "ждёт";
    case TSlotState::NoCode: return "без кода";
    case TSlotState::Refused: return "отказ";
    }
    return "";
}

// Stopped and Refused boards were never judged, so they are named before Passed() decides between
// pass and fail.
const char* RecordOutcomeText(const TBoardRecord& record)
{
    if (record.Outcome == TOutcome::Stopped) return "остановлена";
    if (record.Outcome == TOutcome::Refused) return "отказ";
    return record.Passed() ? "годна" : "брак";
}

const char* SlotStateKey(TSlotState state)
{
    switch (state) {
    case TSlotState::Idle: return "idle";
    case TSlotState::Settling: return "settling";
    case TSlotState::Working: return "working";
    case TSlotState::Passed: return "passed";
    case TSlotState::Failed: return "failed";
    case TSlotState::Stopped: return "stopped";
    case TSlotState::Busy: return "busy";
    case TSlotState::Present: return "present";
    case TSlotState::Waiting: return "waiting";
    case TSlotState::NoCode: return "no_code";
    case TSlotState::Refused: return "refused";
    }
    return "";
}

struct TStation::TImpl {
    // The slot vector is sized once here and never resized, since TSlot holds an atomic and a
    // thread. PowerCycleAfter is given in seconds, so 30 becomes 30000 ms.
    TImpl(const TStationFile& file, const TStationJob& job, TStationObserver& observer)
        : Settle(file.SettleMs), FlagAfter(file.Job.FlagAfter), FilePath(file.Path), Folder(file.Folder),
          Station(StationNameOf(file)), Units(file.Job.Units), Job(job), Observer(observer), Slots(file.Slots.size()),
          Crew{file.Job.Operator, file.Job.Batch}, Pairing(file.Job.Units, LabelsOf(file)),
          PowerCycle(file.Job.PowerCycle), PowerCycleAfterMs(file.Job.PowerCycleAfter * 1000)
    {
        std::vector<std::string> ports;
        for (size_t i = 0; i < Slots.size(); ++i) {
            Slots[i].Entry = file.Slots[i];
            Slots[i].View.Label = file.Slots[i].Label;
            Slots[i].View.Socket = file.Slots[i].Port;
            ports.push_back(file.Slots[i].Port);
        }
        // Each slot starts with a power cycler on an empty USB tree, until TStation::UseUsbTree
        // supplies one.
        UseUsbTree({});
        // Ports are given in slot order, so the watch's index is the slot's index everywhere
        // below.
        Watch = std::make_unique<TPortWatch>(std::move(ports));
    }

    const int32_t Settle;
    const int32_t FlagAfter;
    const std::string FilePath;
    const std::string Folder;
    const std::string Station;
    const TUnitEntry Units;
    const TStationJob& Job;
    TStationObserver& Observer;
    std::function<PacketTrace(const std::string&)> Trace;
    std::vector<TSlot> Slots;
    std::unique_ptr<TPortWatch> Watch;
    std::vector<std::unique_ptr<TSlotLock>> Locks;
    std::thread Watcher;
    SteadyClock::time_point ShiftStart = SteadyClock::now();

    mutable std::mutex Lock;   // the views, the counters, the flags below
    std::mutex NotifyLock;     // one observer call at a time, in the order of the changes
    mutable std::condition_variable EndedChanged;
    TStationCounters Counters;
    TShiftCrew Crew;
    TUnitPairing Pairing;                  // under Lock
    std::condition_variable Wanted;        // with Lock: a code, the crew, a stop came
    std::vector<std::unique_ptr<TScannerReader>> Scanners;
    THookCutOff CheckInCutOff{0};
    int32_t EndAfter = 0;
    bool Ended = false;
    std::atomic<bool> Stopping{false};
    const std::atomic<bool>* ShiftEnd = &Stopping;   // what every board's link watches besides its own stop
    bool Started = false;
    const bool PowerCycle;
    const int32_t PowerCycleAfterMs;

    // Builds a fresh cycler for every slot, so a loss waiting in an old one, or its record key, is
    // dropped.
    void UseUsbTree(const TUsbRoots& usb)
    {
        for (TSlot& slot : Slots) slot.Power = std::make_unique<TSlotPowerCycle>(PowerCycle, PowerCycleAfterMs, usb);
    }
    void StartPowerCycle(size_t slot);

    // The caller holds Lock. The counters are copied, with the seconds since the shift's start
    // filled in.
    TStationCounters CountersNow() const
    {
        TStationCounters counters = Counters;
        counters.ShiftSeconds = std::chrono::duration<double>(SteadyClock::now() - ShiftStart).count();
        return counters;
    }
    void Change(size_t slot, TSlotEvent event, const std::function<void(TSlotView&)>& edit);
    void SetState(size_t slot, TSlotState state)
    {
        Change(slot, TSlotEvent::State, [state](TSlotView& v) { v.State = state; });
    }
    // Stopping covers Stop. *ShiftEnd covers an outside flag given by EndShiftOn, and is Stopping
    // itself otherwise.
    bool ShiftEnding() const { return Stopping || *ShiftEnd; }
    TSlotState StateOf(size_t slot) const
    {
        std::lock_guard guard(Lock);
        return Slots[slot].View.State;
    }
    void WatchPorts();
    int64_t Look(size_t slot, bool present, uint32_t now);
    void Apply(size_t slot, const TSlotMove& move, uint32_t now);
    void StartJob(size_t slot);
    void RunJob(size_t slot, const std::string& device);
    void EndArrival(size_t slot, const std::string& device, const TPortArrival& arrival);
    TMaybeProblem LockSlots(const std::string& stationFile);
    TJobEnd JobEnd(size_t slot, const TJobRun& run, const TSlotDialogue& ui) const;
    TBoardRecord Finish(size_t slot, TBoardRecord record, const TJobEnd& end);
    TBoardRecord Publish(size_t slot, TBoardRecord record);
    TSlotCause AwaitCrewAndCode(size_t slot, TBoardRecord& record);
    bool AwaitCrew(size_t slot, std::unique_lock<std::mutex>& guard);
    TSlotCause AwaitCode(size_t slot, TBoardRecord& record, std::unique_lock<std::mutex>& guard);
    void SayWaiting(size_t slot, const std::string& lines, std::unique_lock<std::mutex>& guard);
    bool CheckIn(size_t slot, TBoardRecord& record);
    void EndWait(size_t slot, TSlotCause cause);
    TScanNews NewsLocked(const TScanAnswer& answer) const;
    void Tell(const TScanNews& news);
    void Say(const std::string& text);
    TScanAnswer Scan(const std::string& raw, std::optional<size_t> slot);
    void StartScanners();
    static std::vector<std::string> LabelsOf(const TStationFile& file)
    {
        std::vector<std::string> labels;
        for (const TSlotEntry& slot : file.Slots) labels.push_back(slot.Label);
        return labels;
    }
};

// NotifyLock is taken before Lock and held through the observer call, so two changes reach the
// observer in the order they were applied. The observer gets a copy of the view made under Lock,
// and the edit runs under Lock.
void TStation::TImpl::Change(size_t slot, TSlotEvent event, const std::function<void(TSlotView&)>& edit)
{
    std::lock_guard order(NotifyLock);
    TSlotView view;
    {
        std::lock_guard guard(Lock);
        edit(Slots[slot].View);
        view = Slots[slot].View;
    }
    Observer.SlotChanged(slot, event, view);
}

void TStation::TImpl::WatchPorts()
{
    // Each round looks at every slot at one tick count. It then sleeps until the soonest look a
    // slot wants (a settle or a power cycle running), or until the watch wakes it.
    while (!Stopping) {
        uint32_t now = Clock::TickCount();
        int64_t next = -1;
        for (size_t slot = 0; slot < Slots.size() && !Stopping; ++slot) {
            bool present = !Watch->Device(slot).empty();
            int64_t due = Look(slot, present, now), cycle = -1;
            if (Slots[slot].Power->Due(present, now, cycle)) StartPowerCycle(slot);
            // Of the settle's and the cycle's waits, the smallest non-negative one becomes next.
            // For example, 200 and 1500 give 200, and -1 and -1 leave -1.
            for (int64_t wants : {due, cycle})
                if (wants >= 0 && (next < 0 || wants < next)) next = wants;
        }
        if (Stopping) break;
        // next is in program ticks. RealDuration turns it into real time, and ceil rounds up so
        // the wait does not end before the tick is due. -1 waits without limit.
        Watch->Wait(next < 0 ? -1 : std::chrono::ceil<std::chrono::milliseconds>(Clock::RealDuration(next)).count());
    }
}

// One look at a slot: moves it on as its port came or went. Returns the ticks until it wants
// another look by itself (a settle time running), or -1.
int64_t TStation::TImpl::Look(size_t slot, bool present, uint32_t now)
{
    TSlot& s = Slots[slot];
    TSlotState state = StateOf(slot);
    // LeaveAtStart is cleared at the first look whatever is found. A board present then is marked
    // left in, and its removal count is taken as seen, so it starts no job until it is pulled out
    // and put back.
    if (std::exchange(s.LeaveAtStart, false) && present) {
        Change(slot, TSlotEvent::State, [](TSlotView& v) {
            v.State = StateAfter(v.State, TSlotCause::LeftIn);
            v.Lines = TextLines(PresentBoardText);
            v.Reason.clear();
        });
        s.SeenRemovals = Watch->Removals(slot);
        return -1;
    }
    // A removal count that changed since the last look means the port went and came between looks.
    uint64_t removals = Watch->Removals(slot);
    bool wentAway = removals != s.SeenRemovals;
    s.SeenRemovals = removals;
    // A board pulled out while its job ran has gone, whatever its port did since.
    if (state != TSlotState::Working) wentAway |= std::exchange(s.PulledDuringJob, false);
    // An absent port is Gone. A present port with a removal since the last look, or pulled during
    // a job now ended, is Back. A present port otherwise is Here.
    TSlotCause cause = !present ? TSlotCause::Gone : wentAway ? TSlotCause::Back : TSlotCause::Here;
    Apply(slot, MoveSlot(state, cause), now);
    if (StateOf(slot) != TSlotState::Settling) return -1;
    // Unsigned ticks survive a wrap. With Settle 500 and the port appearing at tick 1000, a look
    // at 1300 returns 200, and the look at 1500 moves the slot on with Settled.
    uint32_t waited = now - s.SettleStart;
    if (waited < static_cast<uint32_t>(Settle)) return Settle - waited;
    Apply(slot, MoveSlot(TSlotState::Settling, TSlotCause::Settled), now);
    return -1;
}

void TStation::TImpl::Apply(size_t slot, const TSlotMove& move, uint32_t now)
{
    TSlot& s = Slots[slot];
    switch (move.Action) {
    case TSlotAction::None: break;
    case TSlotAction::StartSettle: s.SettleStart = now; break;
    // StartJob sets Working itself once the job is really starting, so move.Enters is not applied.
    case TSlotAction::StartJob: StartJob(slot); return;   // it says the slot is working once it is
    case TSlotAction::StopJob:
        // The board is gone: its job ends after the exchange under way, as failed.
        s.PulledDuringJob = true;
        // The stop raised here is what JobEnd later reads as stopRaised, counting the board as
        // pulled.
        s.Stop = true;
        Wanted.notify_all();
        break;
    }
    // Each state entered is its own observer event, in the order the move lists them.
    for (TSlotState state : move.Enters) SetState(slot, state);
}

void TStation::TImpl::StartJob(size_t slot)
{
    TSlot& s = Slots[slot];
    std::string device = Watch->Device(slot);
    if (device.empty()) return;   // gone in the meantime: the next look sees it
    if (ShiftEnding()) return;    // no board starts once the shift is ending
    // The slot's previous thread, a finished job or a socket switching, is joined before Job is
    // reused.
    if (s.Job.joinable()) s.Job.join();
    // A stop already raised by Stop carries into the new job instead of being cleared.
    s.Stop = Stopping.load();
    // Cleared so that a pull from an earlier board does not count against this one.
    s.PulledDuringJob = false;
    Change(slot, TSlotEvent::State, [](TSlotView& v) {
        v.State = TSlotState::Working;
        v.Step.clear();
        v.Percent = -1;
        v.Rate = 0;
        v.SecondsLeft = -1;
        v.Phase = v.Phases = 0;
        v.Lines.clear();
        v.Reason.clear();
    });
    // The device is copied into the thread. The watch's view of it may change while the job runs.
    s.Job = std::thread([this, slot, device] { RunJob(slot, device); });
}

void TStation::TImpl::RunJob(size_t slot, const std::string& device)
{
    TSlot& s = Slots[slot];
    TBoardRecord record;
    record.Label = s.Entry.Label;
    record.Socket = s.Entry.Port;
    record.Device = device;
    record.UsbSerial = UsbSerialOf(device);
    // The socket's place is read while the adapter is there. The record then takes the switching
    // key left since the previous board.
    s.Power->JobStarted(s.Entry.Port, device);
    record.PowerCycle = s.Power->TakeForRecord();
    record.StartUtc = UtcNow();
    record.FirmwareFileSha256 = Job.FirmwareFileSha256();
    // A board that never reached its programming gets no record here; EndWait only moves the
    // slot's state.
    if (TSlotCause waited = AwaitCrewAndCode(slot, record); waited != TSlotCause::Resume) {
        EndWait(slot, waited);
        Watch->Wake();
        return;
    }
    // Check-in runs only when the job names one. A refusal publishes its own record inside
    // CheckIn.
    if (!Units.CheckIn.empty() && !CheckIn(slot, record)) {
        Watch->Wake();
        return;
    }
    auto start = SteadyClock::now();
    TSlotDialogue ui(
        [this, slot](TSlotEvent event, const std::function<void(TSlotView&)>& edit) { Change(slot, event, edit); });
    // The port's opening is retried through openAgain until ArrivalGraceMs pass or a stop comes.
    // The first failure that may clear shows the waiting step on the tile.
    TPortArrival arrival(ArrivalGraceMs, [&] { return s.Stop || ShiftEnding(); });
    auto openAgain = [&](const TProblem& failure) {
        if (!arrival.LastFailure() && ArrivalMayClear(failure.Kind())) ui.SetStatus(WaitingForPortStep);
        return arrival.Again(failure);
    };
    TJobRun run = Job.Run(device, ui, {&s.Stop, ShiftEnd}, Trace ? Trace(device) : PacketTrace{}, openAgain);
    // The port never opened. The unit code this slot held is released and nothing is recorded or
    // counted.
    if (arrival.End() == TArrivalEnd::NoBoard || arrival.End() == TArrivalEnd::Busy) {
        {
            std::lock_guard guard(Lock);
            Pairing.Release(slot);
        }
        EndArrival(slot, device, arrival);
        Watch->Wake();
        return;
    }
    record.Seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    record.EndUtc = UtcNow();
    TJobEnd end = JobEnd(slot, run, ui);
    end.PortProblem = ProblemKindOf(arrival.LastFailure());
    record.Version = ui.Version();
    record = Finish(slot, std::move(record), end);
    // The loss is reported to the cycler only after the record is published, so the watcher cannot
    // switch the socket before the board's end is shown.
    s.Power->JobEnded(end.PortGone);
    // The watcher looks at once, instead of at its next timeout, at a slot whose job just ended.
    Watch->Wake();
}

// The socket switched off and on on the slot's own thread (its job has ended), said on the tile.
void TStation::TImpl::StartPowerCycle(size_t slot)
{
    TSlot& s = Slots[slot];
    // No socket is switched once the shift is ending.
    if (ShiftEnding()) return;
    if (s.Job.joinable()) s.Job.join();
    // The announcement is shown before the switching thread starts. Cycle's own lines then replace
    // it when the switching ends.
    Change(slot, TSlotEvent::Message, [&](TSlotView& v) { v.Lines = s.Power->Announce(); });
    s.Job = std::thread([this, slot] {
        std::vector<std::string> lines = Slots[slot].Power->Cycle();
        Change(slot, TSlotEvent::Message, [&](TSlotView& v) { v.Lines = lines; });
    });
}

// A port never opened is no board: not recorded, not counted. Gone (or the shift ending) the slot
// is free again; held by another program it says so until the board is pulled out.
void TStation::TImpl::EndArrival(size_t slot, const std::string& device, const TPortArrival& arrival)
{
    // Only a port held by another program gets lines, naming the holders of the device; a missing
    // board leaves the tile empty.
    bool busy = arrival.End() == TArrivalEnd::Busy;
    std::vector<std::string> lines = busy ? BusySlotLines(arrival, PortHolders(device)) : std::vector<std::string>{};
    Change(slot, TSlotEvent::State, [&](TSlotView& v) {
        v.State = StateAfter(v.State, busy ? TSlotCause::Busy : TSlotCause::NoBoard);
        v.Step.clear();
        v.Percent = -1;
        v.Lines = lines;
        v.Reason = busy ? ReasonOf(arrival.LastFailure()) : std::string();
    });
}

TJobEnd TStation::TImpl::JobEnd(size_t slot, const TJobRun& run, const TSlotDialogue& ui) const
{
    const TSlot& s = Slots[slot];
    TJobEnd end;
    end.Outcome = run.Outcome;
    end.Part = run.Part;
    end.Trouble = run.Trouble;
    // In this order: a stop raised by the end of the shift is seen with the shift ending.
    bool stopRaised = s.Stop;
    end.ShiftEnding = ShiftEnding();
    // Pulled: the watcher saw the port go (it raised the stop), the link found its device gone,
    // or it is not there now; one text whichever came first. Only asked of a failed board: on
    // Windows the last is a walk of the devices.
    end.PortGone = run.Outcome != TOutcome::Done && !end.ShiftEnding &&
                   (stopRaised || run.PortGone || PresentDevice(s.Entry.Port).empty());
    end.Step = ui.Step();
    end.Percent = ui.Percent();
    end.LastText = ui.LastText();
    end.LastInformation = ui.LastInformation();
    end.Said = ui.LastFailure();
    return end;
}

// The board's result: its record, the slot's state and the counters; the front end hears it.
TBoardRecord TStation::TImpl::Finish(size_t slot, TBoardRecord record, const TJobEnd& end)
{
    // The job's entry decides the verdict from the job's end, giving the outcome and its text.
    TBoardVerdict verdict = JudgeBoard(end, Job.Entry());
    // Given here, so what watches the view (a label) names the record the log has.
    record.Id = NewRecordId();
    record.Outcome = verdict.Outcome;
    record.Text = verdict.Text;
    record.Step = end.Step;
    record.Percent = end.Percent;
    // The failure kind is derived from the same job end the verdict used.
    record.Failure = FailureOf(end);
    return Publish(slot, std::move(record));
}

// A board's record made: the slot's state and the counters with it; the observer hears it.
TBoardRecord TStation::TImpl::Publish(size_t slot, TBoardRecord record)
{
    TSlot& s = Slots[slot];
    // One Lock section changes the view, counters, pairing and tally together, so no reader sees a
    // board counted without its view. NotifyLock keeps BoardFinished in order with Change's calls.
    std::lock_guard order(NotifyLock);
    TSlotView view;
    TStationCounters counters;
    {
        std::lock_guard guard(Lock);
        TSlotView& v = s.View;
        TSlotCause cause = EndCause(record.Outcome);
        v.State = StateAfter(v.State, cause);
        v.Lines = TextLines(record.Text);
        v.Reason.clear();
        v.Percent = -1;
        v.Rate = 0;
        v.SecondsLeft = -1;
        v.Phase = v.Phases = 0;
        v.HasResult = true;
        v.Last = record;
        CountBoard(Counters, record.Outcome);
        CountUnit(Counters, record);
        // The slot's claim on its unit code is dropped whatever the outcome.
        Pairing.Release(slot);
        // Only passed and failed boards count toward a unit's attempts. Stopped and refused boards
        // do not.
        bool judged = cause == TSlotCause::Passed || cause == TSlotCause::Failed;
        if (!record.Unit.empty() && judged) Pairing.Count(record.Batch, record.Unit, record.Passed());
        v.Tally = TallyBoard(v.Tally, record.Outcome, FlagAfter);
        // For example, with EndAfter 10, Total() at 8, one stopped board and one refused board,
        // Ended becomes true and WaitEnded wakes.
        if (EndAfter > 0 && Counters.Total() + Counters.Stopped + Counters.Refused >= EndAfter) Ended = true;
        view = v;
        counters = CountersNow();
    }
    EndedChanged.notify_all();
    Observer.BoardFinished(slot, view, counters);
    return record;
}

// Before its programming a board waits, as the job says, for the operator and the batch, then for
// its unit's code. Resume when it may go on; NoBoard when it went or the shift ends; NoCode when
// its code did not come in time.
TSlotCause TStation::TImpl::AwaitCrewAndCode(size_t slot, TBoardRecord& record)
{
    // Lock is held through both waits and released only while the tile is told.
    std::unique_lock guard(Lock);
    if (!AwaitCrew(slot, guard)) return TSlotCause::NoBoard;
    // The crew is copied into the record under Lock, as it stands when the wait ends.
    record.Operator = Crew.Operator;
    record.Batch = Crew.Batch;
    if (!Units.Wanted()) return TSlotCause::Resume;
    return AwaitCode(slot, record, guard);
}

bool TStation::TImpl::AwaitCrew(size_t slot, std::unique_lock<std::mutex>& guard)
{
    bool said = false;
    // The first pass shows the waiting lines. Later passes wait on Wanted for at most WaitSlice,
    // so a stop or the shift's end is seen even without a notify.
    while (Units.CrewRequired && (Crew.Operator.empty() || Crew.Batch.empty())) {
        if (Slots[slot].Stop || ShiftEnding()) return false;
        if (!std::exchange(said, true)) SayWaiting(slot, CrewWaitText, guard);
        else Wanted.wait_for(guard, WaitSlice);
    }
    // Only a board that was shown waiting is moved back with Resume.
    if (said) {
        guard.unlock();
        Change(slot, TSlotEvent::State, [](TSlotView& v) {
            v.State = StateAfter(v.State, TSlotCause::Resume);
            v.Lines.clear();
        });
        guard.lock();
    }
    return true;
}

TSlotCause TStation::TImpl::AwaitCode(size_t slot, TBoardRecord& record, std::unique_lock<std::mutex>& guard)
{
    // Registers the slot as wanting a code, so a scan can be paired with it.
    Pairing.Want(slot);
    uint32_t start = Clock::TickCount();
    // WaitSeconds 60 gives a limit of 60000 ticks.
    const uint32_t limit = static_cast<uint32_t>(Units.WaitSeconds) * 1000;
    bool said = false;
    std::string code;
    while ((code = Pairing.Take(slot)).empty()) {
        uint32_t waited = Clock::TickCount() - start;
        bool gone = Slots[slot].Stop || ShiftEnding();
        // With Optional codes there is no wait: a code already paired is taken, otherwise the
        // board goes on without one.
        if (gone || Units.Use == TUnitCodeUse::Optional || waited >= limit) {
            Pairing.Release(slot);
            if (gone) return TSlotCause::NoBoard;
            return Units.Use == TUnitCodeUse::Optional ? TSlotCause::Resume : TSlotCause::NoCode;
        }
        // Each wait is capped by the time left. With limit 60000 and 59900 waited, it waits 100 ms
        // instead of 200.
        if (!std::exchange(said, true)) SayWaiting(slot, ScanCodeText, guard);
        else Wanted.wait_for(guard, std::min<std::chrono::nanoseconds>(WaitSlice, Clock::RealDuration(limit - waited)));
    }
    record.Unit = code;
    // The attempt number comes from the pairing's count for this batch and code.
    record.Attempt = Pairing.NextAttempt(record.Batch, code);
    TScanNews news = NewsLocked({TScanKind::ForSlot, code, slot, "Код «" + code + "» — плата в гнезде " +
                                                                    Slots[slot].Entry.Label + "."});
    // Tell and Change take NotifyLock and then Lock, and Lock cannot be taken twice, so it is
    // released first.
    guard.unlock();
    Tell(news);
    Change(slot, TSlotEvent::State, [](TSlotView& v) {
        v.State = StateAfter(v.State, TSlotCause::Resume);
        v.Lines.clear();
    });
    guard.lock();
    return TSlotCause::Resume;
}

void TStation::TImpl::SayWaiting(size_t slot, const std::string& lines, std::unique_lock<std::mutex>& guard)
{
    // Released for the same reason: Change takes NotifyLock and then Lock itself.
    guard.unlock();
    Change(slot, TSlotEvent::State, [&](TSlotView& v) {
        v.State = StateAfter(v.State, TSlotCause::Wait);
        v.Lines = TextLines(lines);
    });
    guard.lock();
}

// A board that never got to its programming: free again once it went, left alone without its code.
void TStation::TImpl::EndWait(size_t slot, TSlotCause cause)
{
    // Only a missing code explains itself. A board that went, or a shift's end, clears the lines.
    std::string lines = cause == TSlotCause::NoCode
                            ? "Код платы не отсканирован за " + std::to_string(Units.WaitSeconds) +
                                  " с: плата не записана.\nОтсканируйте код и вставьте плату снова."
                            : std::string();
    Change(slot, TSlotEvent::State, [&](TSlotView& v) {
        v.State = StateAfter(v.State, cause);
        v.Step.clear();
        v.Lines = TextLines(lines);
    });
}

// The factory's check: true when the board may be programmed; otherwise its record is made.
bool TStation::TImpl::CheckIn(size_t slot, TBoardRecord& record)
{
    Change(slot, TSlotEvent::Step, [](TSlotView& v) { v.Step = CheckInStep; });
    TCheckInAnswer answer = RunCheckIn(Units, Folder, Station, record, CheckInCutOff);
    using K = TCheckInAnswer::TKind;
    // A check-in that cannot be reached lets the board go on only when the job's CheckInDown is
    // Allow.
    if (answer.Kind == K::Allowed || (answer.Kind == K::Down && Units.CheckInDown == TCheckInDown::Allow)) {
        // A positive attempt from the factory overrides the one counted locally.
        if (answer.Attempt > 0) record.Attempt = answer.Attempt;
        return true;
    }
    record.Outcome = TOutcome::Refused;
    record.EndUtc = UtcNow();
    record.Step = CheckInStep;
    record.Failure = answer.Kind == K::Refused ? TFailure::CheckInRefused : TFailure::CheckInDown;
    record.Text = answer.Kind == K::Refused ? "Завод отказал плате: " + answer.Reason
                                            : "Проверка недоступна: " + answer.Reason + ".";
    record.Text += "\nПлата не записана. Отложите её и сообщите мастеру смены.";
    // The refused board is published like any other, so it is counted as Refused and its code is
    // released.
    Publish(slot, std::move(record));
    return false;
}

TScanNews TStation::TImpl::NewsLocked(const TScanAnswer& answer) const
{
    // Called under Lock. A chosen slot out of range means no slot is chosen, so the label is left
    // empty.
    size_t chosen = Pairing.ChosenSlot();
    return {answer, Pairing.WaitingCode(), chosen < Slots.size() ? Slots[chosen].Entry.Label : std::string(), Crew};
}

void TStation::TImpl::Tell(const TScanNews& news)
{
    std::lock_guard order(NotifyLock);
    Observer.Scanned(news);
}

TScanAnswer TStation::TImpl::Scan(const std::string& raw, std::optional<size_t> slot)
{
    TScanNews news;
    {
        std::lock_guard guard(Lock);
        // A badge scan sets the operator. Other kinds change only the pairing.
        news.Answer = Pairing.Scan(raw, slot, Crew.Batch);
        if (news.Answer.Kind == TScanKind::Badge) Crew.Operator = news.Answer.Code;
        news = NewsLocked(news.Answer);
    }
    // Wakes every board waiting for its crew or code to look again.
    Wanted.notify_all();
    Tell(news);
    return news.Answer;
}

// What a scanner came to that no scan's answer tells: a scan cut short, the scanner gone or back.
void TStation::TImpl::Say(const std::string& text)
{
    TScanNews news;
    {
        std::lock_guard guard(Lock);
        news = NewsLocked({TScanKind::Refused, {}, TScanAnswer::NoSlot, text});
    }
    Tell(news);
}

void TStation::TImpl::StartScanners()
{
    // Each reader is kept in Scanners so Stop can stop it. A cut-short scan is not paired and is
    // only reported.
    auto start = [this](const std::string& path, std::optional<size_t> slot) {
        auto onScan = [this, slot](const std::string& scan, bool cutShort) {
            if (!cutShort) {
                Scan(scan, slot);
                return;
            }
            Say("Скан не принят: код оборван (нет конца строки): отсканируйте его снова.");
        };
        auto onNote = [this](const std::string& note) { Say(note); };
        Scanners.push_back(std::make_unique<TScannerReader>(path, Units.ScannerBaud, onScan, onNote));
        Scanners.back()->Start();
    };
    // The shared scanner pairs codes with no slot of its own. A slot's own scanner, found by its
    // label, pairs codes with that slot.
    if (!Units.Scanner.empty()) start(Units.Scanner, std::nullopt);
    for (size_t slot = 0; slot < Slots.size(); ++slot)
        if (auto own = Units.SlotScanners.find(Slots[slot].Entry.Label); own != Units.SlotScanners.end())
            start(own->second, slot);
}

// Every slot's socket for this station, or none: the first held by another station refuses them all.
TMaybeProblem TStation::TImpl::LockSlots(const std::string& stationFile)
{
    // A slot's configured key is preferred, else SlotPortKey, so two spellings of one port meet
    // the same lock.
    for (const TSlot& slot : Slots) {
        auto lock = std::make_unique<TSlotLock>();
        if (TMaybeProblem taken = lock->Take(slot.Entry.Key.empty() ? SlotPortKey(slot.Entry.Port) : slot.Entry.Key,
                                             stationFile)) {
            Locks.clear();
            // The locks already taken are released before the refusal is returned.
            return TProblem(TProblemKind::Busy,
                            "гнездо «" + slot.Entry.Label + "» (" + slot.Entry.Port + "): " + taken->Reason() + ".");
        }
        Locks.push_back(std::move(lock));
    }
    return std::nullopt;
}

std::vector<size_t> PresentSlots(const TStationFile& file)
{
    std::vector<size_t> present;
    // Slots whose port has a device now, as LeaveBoardsIn expects.
    for (size_t slot = 0; slot < file.Slots.size(); ++slot)
        if (!PresentDevice(file.Slots[slot].Port).empty()) present.push_back(slot);
    return present;
}

TStation::TStation(const TStationFile& file, const TStationJob& job, TStationObserver& observer)
    : impl_(std::make_unique<TImpl>(file, job, observer))
{
}

TStation::~TStation() { Stop(); }

void TStation::LeaveBoardsIn(std::vector<size_t> slots)
{
    // at() throws for a slot number out of range.
    for (size_t slot : slots) impl_->Slots.at(slot).LeaveAtStart = true;
}

void TStation::UseUsbTree(const TUsbRoots& usb) { impl_->UseUsbTree(usb); }

void TStation::SetTrace(std::function<PacketTrace(const std::string& device)> trace)
{
    impl_->Trace = std::move(trace);
}

// A null flag restores the station's own Stopping.
void TStation::EndShiftOn(const std::atomic<bool>* flag) { impl_->ShiftEnd = flag ? flag : &impl_->Stopping; }

TMaybeProblem TStation::Start()
{
    TImpl& s = *impl_;
    // A second Start does nothing. A watch that fails to start releases the socket locks already
    // taken.
    if (s.Started) return std::nullopt;
    if (TMaybeProblem taken = s.LockSlots(s.FilePath)) return taken;
    if (std::string error; !s.Watch->Start(error)) {
        s.Locks.clear();
        return TProblem(TProblemKind::Other, error);
    }
    // Counted from the start, not from construction.
    s.ShiftStart = SteadyClock::now();
    s.Started = true;
    // The watcher holds a reference to the implementation, which lives until the destructor's Stop
    // has joined it.
    s.Watcher = std::thread([&s] { s.WatchPorts(); });
    s.StartScanners();
    return std::nullopt;
}

void TStation::Stop()
{
    TImpl& s = *impl_;
    {
        std::lock_guard guard(s.Lock);   // a board waiting for its code sees it at once
        s.Stopping = true;
        for (TSlot& slot : s.Slots) slot.Stop = true;
    }
    s.Wanted.notify_all();
    s.CheckInCutOff = HookClockMs();   // a check-in under way ends now: its board is not programmed
    for (auto& scanner : s.Scanners) scanner->Stop();
    // Before Start no watcher or job thread exists, so only the flags and the scanners are
    // handled.
    if (!s.Started) return;
    s.Watch->Wake();
    if (s.Watcher.joinable()) s.Watcher.join();
    // Jobs are joined after the watcher, so no new job can start while they are joined.
    for (TSlot& slot : s.Slots)
        if (slot.Job.joinable()) slot.Job.join();
}

void TStation::EndAfter(int32_t boards)
{
    std::lock_guard guard(impl_->Lock);
    impl_->EndAfter = boards;
}

bool TStation::Ended() const
{
    std::lock_guard guard(impl_->Lock);
    return impl_->Ended;
}

bool TStation::WaitEnded(int32_t ms) const
{
    std::unique_lock guard(impl_->Lock);
    // Returns Ended as it stands when the wait ends, true or false, after a wake or a timeout.
    impl_->EndedChanged.wait_for(guard, std::chrono::milliseconds(ms), [this] { return impl_->Ended; });
    return impl_->Ended;
}

void TStation::SetCrew(const TShiftCrew& crew)
{
    {
        std::lock_guard guard(impl_->Lock);
        impl_->Crew = crew;
    }
    impl_->Wanted.notify_all();
}

void TStation::CountUnitsFrom(const std::string& logPath)
{
    if (!impl_->Units.Wanted()) return;   // no unit codes: the log's lines would count for nothing
    std::lock_guard guard(impl_->Lock);
    CountUnitHistory(logPath, impl_->Pairing);
}

TScanAnswer TStation::Scan(const std::string& raw, std::optional<size_t> slot) { return impl_->Scan(raw, slot); }

bool TStation::ClaimsScan(const std::string& raw) const
{
    std::lock_guard guard(impl_->Lock);
    // True when the pairing would take this scan as its own.
    return impl_->Pairing.Claims(raw);
}

// Takes scans when unit codes are wanted or a badge pattern is set.
bool TStation::TakesScans() const { return impl_->Units.Wanted() || !impl_->Units.BadgePattern.empty(); }

TShiftCrew TStation::Crew() const
{
    std::lock_guard guard(impl_->Lock);
    return impl_->Crew;
}

size_t TStation::SlotCount() const { return impl_->Slots.size(); }

std::vector<TSlotView> TStation::Slots() const
{
    std::lock_guard guard(impl_->Lock);
    std::vector<TSlotView> views;
    for (const TSlot& slot : impl_->Slots) views.push_back(slot.View);
    return views;
}

TSlotView TStation::Slot(size_t slot) const
{
    std::lock_guard guard(impl_->Lock);
    return impl_->Slots[slot].View;
}

TStationCounters TStation::Counters() const
{
    std::lock_guard guard(impl_->Lock);
    return impl_->CountersNow();
}

const TStationJob& TStation::Job() const { return impl_->Job; }

/*
 * Shows a station's state on signal lights from a thread of their own. Run loops over Look, which
 * takes new view events into a TFeed, keeps the buzz and waiting timers and passes a TSignalState
 * to Drive. Drive runs SignalCommand when the tower changes and writes the Modbus coils, backing
 * off after failed writes and recording a failure or a recovery once through Say. Start launches
 * the thread; Finish stops and joins it, then drives the AtEnd tower with every slot lamp off.
 * ShowJobRefused drives a red tower from the calling thread.
 */
#include "signals/SignalLights.h"

#include "serial/Clock.h"
#include "signals/ModbusCoils.h"
#include "signals/SignalRules.h"
#include "station/HookRun.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// How often the lights look without a change: the blinking's half period.
constexpr int64_t BlinkMs = 500;
// How long SignalCommand may take.
constexpr double CommandSeconds = 5;

// Ticks become real milliseconds through Clock::RealDuration, at least 1, so a wait is never zero.
int32_t RealMs(int64_t ticks)
{
    auto real = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::RealDuration(ticks)).count();
    return static_cast<int32_t>(std::max<int64_t>(real, 1));
}

// What a look at the view brought: the slots now, and a buzz asked for.
class TFeed : public TStationSink {
public:
    void Event(const TViewEvent& event) override
    {
        TBuzz buzz = BuzzOf(event);
        // Long wins over everything; Short is taken only while nothing is set, so one look that
        // brings both ends Long.
        if (buzz == TBuzz::Long || (buzz == TBuzz::Short && Buzz == TBuzz::None)) Buzz = buzz;
    }
    void Skipped(uint64_t) override {}
    void Show(const TViewSnapshot& now) override { Now = now; }

    std::optional<TViewSnapshot> Now;
    TBuzz Buzz = TBuzz::None;
};
}   // namespace

struct TSignalLights::TImpl {
    TImpl(std::shared_ptr<TStationView> view, TSignalsEntry entry) : View(std::move(view)), Signals(std::move(entry))
    {
        // Coils are built only when Modbus= is set; Refusal then checks that this build can drive
        // them.
        if (!Signals.Modbus.empty()) Coils = std::make_unique<TModbusCoils>(Signals.Address, Signals.Unit);
    }

    std::shared_ptr<TStationView> View;
    const TSignalsEntry Signals;
    std::unique_ptr<TModbusCoils> Coils;
    std::thread Thread;
    std::mutex Lock;
    bool Stop = false;
    // Finished makes Finish do its work once, even when the destructor calls it again.
    bool Finished = false;
    // Lets Finish drive the end tower even when the thread was never started.
    bool RefusalShown = false;

    // The thread's own.
    TViewCursor Cursor;
    TViewSnapshot Now;
    // BuzzUntil and WaitingSince are ticks; -1 means none.
    int64_t BuzzUntil = -1;
    int64_t WaitingSince = -1;
    std::optional<TTower> Shown;   // what the command was last run with
    bool ModuleDown = false;
    bool CommandDown = false;
    int64_t RetryAt = 0;
    // RetryMs doubles on each further failed write up to LongestRetryMs; RetryAt is the tick
    // before which no write is tried.
    int64_t RetryMs = FirstRetryMs;

    void Run();
    void Look();
    void Drive(const TSignalState& state, bool blinkOn, bool buzzing, bool ending);
    void RunCommand(TTower tower, bool ending);
    void Say(TRecordEvent event, std::string text, std::string reason = {})
    {
        View->RecordNoticed({event, {}, std::move(text), std::move(reason), 0});
    }
};

void TSignalLights::TImpl::Run()
{
    Now = View->Snapshot();
    for (;;) {
        {
            std::lock_guard guard(Lock);
            if (Stop) return;
        }
        Look();
        // Waits for a view change or one blink half period, so blinking lamps still toggle when
        // nothing new comes.
        View->WaitChange(Cursor, RealMs(BlinkMs));
    }
}

void TSignalLights::TImpl::Look()
{
    TFeed feed;
    FeedSink(*View, Cursor, feed);
    if (feed.Now) Now = *feed.Now;
    int64_t now = Clock::TickCount();
    if (feed.Buzz != TBuzz::None)
        BuzzUntil = std::max(BuzzUntil, now + (feed.Buzz == TBuzz::Long ? LongBuzzMs : ShortBuzzMs));
    if (Now.Waiting == 0) WaitingSince = -1;
    else if (WaitingSince < 0) WaitingSince = now;
    // WaitingLimit is in seconds against millisecond ticks: with a limit of 30 and waiting since
    // tick 10000, overdue holds from tick 40000, until nothing waits and WaitingSince resets.
    bool overdue = Signals.WaitingLimit > 0 && WaitingSince >= 0 && now - WaitingSince >= Signals.WaitingLimit * 1000;
    // blinkOn alternates every BlinkMs: ticks 0 to 499 on, 500 to 999 off.
    Drive(SignalStateOf(Now, overdue), (now / BlinkMs) % 2 == 0, now < BuzzUntil, false);
}

void TSignalLights::TImpl::Drive(const TSignalState& state, bool blinkOn, bool buzzing, bool ending)
{
    // The command runs only when the tower differs from the one it was last run with, whatever the
    // module's state.
    if (!Signals.Command.empty() && (!Shown || *Shown != state.Tower)) RunCommand(state.Tower, ending);
    if (!Coils) return;
    int64_t now = Clock::TickCount();
    // While the module is down no write is tried before RetryAt, except the final drive when
    // ending.
    if (ModuleDown && now < RetryAt && !ending) return;
    TMaybeProblem failed = Coils->Write(CoilsOf(state, blinkOn, buzzing, Signals));
    if (failed) {
        // Only the first failure of a run is recorded; each later one only doubles the wait.
        if (!ModuleDown)
            Say(TRecordEvent::DeviceFailed,
                "сигнальный модуль " + Signals.Modbus + " не отвечает: " + failed->Reason() +
                    "; лампы станции не показывают её состояние, связь проверяется снова",
                failed->Reason());
        else RetryMs = std::min(RetryMs * 2, LongestRetryMs);
        ModuleDown = true;
        RetryAt = now + RetryMs;
        return;
    }
    // The recovery is recorded once, and the wait starts again from FirstRetryMs.
    if (ModuleDown) Say(TRecordEvent::DeviceBack, "сигнальный модуль " + Signals.Modbus + " снова на связи");
    ModuleDown = false;
    RetryMs = FirstRetryMs;
}

void TSignalLights::TImpl::RunCommand(TTower tower, bool ending)
{
    static const THookCutOff noCutOff{0};
    THookRun run = RunHook(Signals.Command + " " + TowerKey(tower), Signals.Folder, {}, CommandSeconds, noCutOff);
    // Shown is set whether or not the run took, so a failing command is not run again until the
    // tower changes.
    Shown = tower;
    if (run.Took()) {
        // No recovery notice is recorded for the final drive.
        if (CommandDown && !ending) Say(TRecordEvent::DeviceBack, "команда SignalCommand снова выполняется");
        CommandDown = false;
        return;
    }
    // A failure is recorded only the first time in a row of failures.
    if (CommandDown) return;
    CommandDown = true;
    std::string why = !run.Started   ? "не запущена: " + run.Error
                      : run.TimedOut ? "не уложилась в 5 с"
                                     : "завершилась с кодом " + std::to_string(run.Status);
    Say(TRecordEvent::DeviceFailed, "команда SignalCommand " + why, run.Error);
}

TSignalLights::TSignalLights(std::shared_ptr<TStationView> view, TSignalsEntry entry)
    : impl_(std::make_unique<TImpl>(std::move(view), std::move(entry)))
{
}

TSignalLights::~TSignalLights() { Finish(); }

TMaybeProblem TSignalLights::Refusal() const
{
    if (impl_->Coils && !TModbusCoils::Available())
        return TProblem(TProblemKind::Other, "Modbus= в [Signals]: в этой сборке нет Modbus (он есть в Linux); "
                                             "управляйте лампами через SignalCommand=");
    return std::nullopt;
}

void TSignalLights::Start()
{
    // The thread uses this, so the object must outlive it; Finish, also called by the destructor,
    // joins it.
    impl_->Thread = std::thread([this] { impl_->Run(); });
}

void TSignalLights::ShowJobRefused()
{
    // The fresh snapshot only gives the slot count: the red tower has every slot lamp off, with no
    // blink or buzz.
    impl_->Now = impl_->View->Snapshot();
    TSignalState refused;
    refused.Tower = TTower::Red;
    refused.Slots.assign(impl_->Now.Slots.size(), TSlotLamp::Off);
    impl_->RefusalShown = true;
    impl_->Drive(refused, false, false, false);
}

void TSignalLights::Finish()
{
    {
        std::lock_guard guard(impl_->Lock);
        // Set under the lock that Run checks, so Run returns at its next check.
        if (impl_->Finished) return;
        impl_->Finished = impl_->Stop = true;
    }
    // With no thread and no refusal shown no lamp was ever driven, so no end state is driven
    // either.
    if (!impl_->Thread.joinable() && !impl_->RefusalShown) return;   // nothing was shown
    if (impl_->Thread.joinable()) {
        // Woken so the thread leaves its wait and sees Stop instead of waiting out a blink period.
        impl_->View->Wake();
        impl_->Thread.join();
    }
    TSignalState end;
    end.Tower = TowerOfKey(impl_->Signals.AtEnd);
    end.Slots.assign(impl_->Now.Slots.size(), TSlotLamp::Off);
    // ending true: the module is tried even during its back-off, and a command that works again is
    // not announced.
    impl_->Drive(end, false, false, true);
}

/*
 * Sets up the "station" subcommand and runs it. RunStation reads the station file and lays
 * --operator and --batch over its [Job], then takes one of five paths: --learn, --flush,
 * --reprint, --check, or a shift. In a shift (RunShift) one shared view is read by the status
 * page, the lamps, the label printer and the printer thread. The recorder writes each board's
 * record, the station watches the slots, and the loop here only waits for the end while copying
 * the waiting count and counters into the view. Devices open before the station starts, and labels
 * finish before the recorder ends the shift so their log lines come first. The summary leaves
 * through the sink thread with a bounded wait.
 */
#include "cli/StationCommand.h"

#include "cli/Interrupt.h"
#include "cli/LearnCommand.h"
#include "cli/StationOutput.h"
#include "labels/LabelPrinting.h"
#include "signals/SignalLights.h"
#include "cli/StationStatus.h"
#include "station/JobLock.h"
#include "station/JobShiftKeys.h"
#include "station/ProcessLook.h"
#include "station/SinkThread.h"
#include "station/Station.h"
#include "station/StationJob.h"
#include "station/StationRecord.h"
#include "station/StationRecorder.h"
#include "station/StationRules.h"
#include "station/StationView.h"
#include "util/ExitStatus.h"
#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
// How often the loop looks for the shift's end (the threads to end, the summary) and moves the
// live counters on: the boards see Ctrl-C at once, through their links.
constexpr int32_t InterruptLookMs = 100;

// Builds the one-line job description used at the top of every output mode and handed to the
// status page. It holds the firmware name and the first 12 hex digits of its SHA-256, then each
// optional part (fonts, loader block, pinned text, operator, batch) only when the file sets it; a
// LoaderBlock of 0 or less leaves the loader out.
std::string JobHeader(const TStationFile& file, const TStationJob& job)
{
    std::string header = "Станция " + file.Path + ": прошивка " + job.FirmwareName() + " (SHA-256 " +
                         job.FirmwareSha256().substr(0, 12) + ")";
    if (!file.Job.Fonts.empty()) header += ", шрифты " + file.Job.Fonts;
    if (file.Job.LoaderBlock > 0)
        header += ", блок загрузчика №" + std::to_string(file.Job.LoaderBlock) + " «" + file.Job.LoaderName + "»";
    if (std::string pinned = PinnedText(file.Job); !pinned.empty()) header += ", " + pinned;
    if (!file.Job.Operator.empty()) header += "; оператор " + file.Job.Operator;
    if (!file.Job.Batch.empty()) header += "; партия " + file.Job.Batch;
    return header;
}

// The [Job] lines that lock the job as its files are now, to paste into the station file.
void PrintPinLines(const TStationOptions& o, const TStationFile& file, const TStationJob& job)
{
    // The hashes are those of the files as they are on disk now. In JSON mode a single pin event
    // carries the firmware file hash, plus the fonts hash only when fonts are named, and the
    // ready-made lines are printed only in text mode.
    std::vector<std::string> lines = PinLines(file.Job, job.FirmwareFileSha256(), job.FontsSha256());
    if (o.Global.Json) {
        TJsonLine line;
        line.Add("event", "pin").Add("firmware_file_sha256", job.FirmwareFileSha256());
        if (!file.Job.Fonts.empty()) line.Add("fonts_sha256", job.FontsSha256());
        std::fputs(line.Line().c_str(), stdout);
        return;
    }
    std::printf("Чтобы закрепить задание, впишите в [Job]:\n");
    for (const std::string& pin : lines) std::printf("%s\n", pin.c_str());
}

// --check prints the header, the pin lines and any job warning, then one row per slot saying
// whether a board is plugged in now. It programs nothing and returns 0 whenever it is reached,
// since the job has already loaded.
int Check(const TStationOptions& o, const TStationFile& file, const TStationJob& job)
{
    if (!o.Global.Json) std::printf("%s\n", JobHeader(file, job).c_str());
    PrintPinLines(o, file, job);
    if (std::string warning = JobWarning(file.Job); !warning.empty()) {
        if (o.Global.Json) std::fputs(TJsonLine().Add("event", "warning").Add("text", warning).Line().c_str(), stdout);
        else std::printf("%s\n", warning.c_str());
    }
    // Widths are counted in characters, not bytes, so multi-byte labels still line up; labels "A1"
    // and "A10" give a label column 3 wide.
    int labelWidth = 0, portWidth = 0;
    for (const TSlotEntry& slot : file.Slots) {
        labelWidth = std::max(labelWidth, CharacterCount(slot.Label));
        portWidth = std::max(portWidth, CharacterCount(slot.Port));
    }
    for (const TSlotEntry& slot : file.Slots) {
        std::string device = PresentDevice(slot.Port);
        if (o.Global.Json) {
            std::fputs(TJsonLine()
                           .Add("event", "slot")
                           .Add("slot", slot.Label)
                           .Add("socket", slot.Port)
                           .Add("binding", BindingText(slot.Binding))
                           .Add("present", !device.empty())
                           .Add("device", device)
                           .Line()
                           .c_str(),
                       stdout);
        } else {
            // PresentDevice is empty when no device is found for the port. When it names a path
            // other than the port written in the file, that path is shown after "есть: ".
            std::string presence = device.empty() ? "нет платы" : device == slot.Port ? "есть" : "есть: " + device;
            std::printf("%s  %s  %s  %s\n", PadRight(slot.Label, labelWidth).c_str(),
                        PadRight(BindingText(slot.Binding), 6).c_str(), PadRight(slot.Port, portWidth).c_str(),
                        presence.c_str());
        }
    }
    return 0;
}

// JSON wins over everything else; otherwise a terminal on stdout gets the live screen, and a pipe
// or file gets one line per event.
TOutputMode ModeOf(const TStationOptions& o)
{
    if (o.Global.Json) return TOutputMode::Json;
    return isatty(STDOUT_FILENO) ? TOutputMode::Live : TOutputMode::Lines;
}

// The record as the station file names it, with the command line's --log, --on-result and
// --on-result-timeout over it. Empty when taken; otherwise why the file's log cannot be appended to.
TMaybeProblem RecordOf(const TStationOptions& o, const TStationFile& file, TRecordSettings& record)
{
    // Works on a copy, so the caller's file is never changed. Clearing Log when --log is given
    // keeps RecordSettingsOf from checking a log that --log replaces, so an unusable file log
    // cannot refuse a run that names another one.
    TStationFile named = file;
    if (o.Global.Log) named.Record.Log.clear();
    if (TMaybeProblem refused = RecordSettingsOf(named, record)) return refused;
    if (o.Global.Log) record.Log = o.Global.Log;
    // --on-result replaces the file's hook whole: the hook's folder is cleared with it, and the
    // hook is named "--on-result".
    if (!o.OnResult.empty()) {
        record.Hook = o.OnResult;
        record.HookFolder.clear();
        record.HookName = "--on-result";
    }
    // Applied whether or not --on-result is given, so the timeout also governs the file's own
    // hook.
    if (o.OnResultLimitGiven) record.HookSeconds = o.OnResultLimit;
    return std::nullopt;
}

// How long the shift's end waits for the screen or the pipe to take the summary: a terminal paused
// or a reader gone never keeps the station from ending (the record is complete by then).
constexpr int32_t SummaryWaitMs = 1000;

// One view per slot in file order; the slot indexes used in Present lists and in events index into
// this same order.
std::vector<TSlotView> SlotsOf(const TStationFile& file)
{
    std::vector<TSlotView> slots;
    for (const TSlotEntry& entry : file.Slots) {
        slots.emplace_back();
        slots.back().Label = entry.Label;
        slots.back().Socket = entry.Port;
    }
    return slots;
}

// The line's devices the file names: the lamps and the label printer, each a sink of its own.
struct TLineDevices {
    std::unique_ptr<TSignalLights> Lights;
    std::unique_ptr<TLabelPrinting> Labels;

    // Empty when what the file names can be driven here.
    TMaybeProblem Open(const TStationFile& file, std::shared_ptr<TStationView> view, TStationRecorder& recorder)
    {
        // Lamps are made only when [Signals] names something, and a refusal returns before the
        // label printer is even built.
        if (file.Signals.Any()) {
            Lights = std::make_unique<TSignalLights>(view, file.Signals);
            if (TMaybeProblem refused = Lights->Refusal()) return refused;
        }
        if (file.Label.Any()) {
            // The printer appends its lines to the run log through the recorder, which it holds by
            // reference. The recorder must therefore outlive the printer, as it does in RunShift,
            // where it is declared before the devices.
            Labels = std::make_unique<TLabelPrinting>(view, file.Label, recorder.Settings().Station,
                                                      [&recorder](const std::string& line) {
                recorder.AppendToLog(line);
            });
            if (TMaybeProblem refused = Labels->Load()) return refused;
        }
        // Neither device is started until both have been accepted, so a refusal leaves nothing
        // started.
        if (Lights) Lights->Start();
        if (Labels) Labels->Start();
        return std::nullopt;
    }
};

// --reprint ID: the label of a board of the run log printed again, and said in the log.
int Reprint(const TStationOptions& o, const TStationFile& file, const TRecordSettings& record)
{
    // A reprint needs both a [Label] section and a run log to look the record ID up in; lacking
    // either is a usage error.
    if (!file.Label.Any() || !record.Log) {
        std::fprintf(stderr, "flasher-cli: для --reprint нужны [Label] и журнал (Log= в [Record] или --log) в %s\n",
                     file.Path.c_str());
        return ExitUsage;
    }
    std::string slot;
    // ReprintLabel fills slot once it has found the record. A failure with slot still empty is a
    // usage error, while a failure with slot known is a print failure that still goes to the log.
    TMaybeProblem failed = ReprintLabel(file.Label, record.Log->Path(), o.Reprint, slot);
    if (failed && slot.empty()) {
        std::fprintf(stderr, "flasher-cli: %s\n", failed->Reason().c_str());
        return ExitUsage;
    }
    // Every reprint that reached a slot is logged, a failed one with its reason, an empty reason
    // meaning it printed.
    record.Log->Append(LabelLogLine(record.Station, slot, o.Reprint, failed ? failed->Reason() : std::string()));
    if (failed) {
        std::fprintf(stderr, "flasher-cli: этикетка записи %s не напечатана: %s\n", o.Reprint.c_str(),
                     failed->Reason().c_str());
        return 1;
    }
    std::printf("Этикетка записи %s (гнездо %s) напечатана.\n", o.Reprint.c_str(), slot.c_str());
    return 0;
}

// Runs one shift from start to summary and returns the shift's exit status.
int RunShift(const TStationOptions& o, const TStationFile& file, const TStationJob& job, TRecordSettings record)
{
    // The recorder and the station write into this view, and the status page, lamps, label printer
    // and printer thread read it.
    auto view = std::make_shared<TStationView>(SlotsOf(file));
    std::string problem;
    // --http overrides the file's [Status] address. A non-empty problem ends the run before
    // anything else is opened; page may still be null, and its note is added only when it exists.
    std::unique_ptr<TStatusServer> page = StartStatusPage(o.Http.empty() ? file.Status.Http : o.Http, view,
                                                          {record.Station, JobHeader(file, job)}, record, problem);
    if (!problem.empty()) {
        std::fprintf(stderr, "flasher-cli: %s\n", problem.c_str());
        return ExitUsage;
    }
    std::shared_ptr<TStationOutput> output = MakeStationOutput(ModeOf(o), JobHeader(file, job), SlotsOf(file));
    TStationRecorder recorder(job, std::move(record), *view, *view);
    TLineDevices devices;
    if (TMaybeProblem refused = devices.Open(file, view, recorder)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitUsage;
    }
    TStation station(file, job, recorder);
    // Unit counting is seeded from the existing run log only when a log is set.
    if (recorder.Settings().Log) station.CountUnitsFrom(recorder.Settings().Log->Path());
    // Ctrl-C reaches the boards' links from the signal handler, not from the loop below.
    station.EndShiftOn(&InterruptFlag());
    if (o.Global.Trace)
        station.SetTrace([&o](const std::string& device) { return TraceSink(o.Global.Trace.get(), device); });
    station.EndAfter(o.Boards);
    TStationStart start{JobWarning(file.Job), PortGrabberNotes(), PresentSlots(file), o.ProgramPresent};
    if (page) start.Notes.push_back(StatusPageNote(*page));
    if (!start.Warning.empty()) std::fprintf(stderr, "flasher-cli: %s\n", start.Warning.c_str());
    // Without --program-present, boards already in their slots at start are left until re-plugged.
    // start.Present is also the list the output shows in Begin.
    if (!o.ProgramPresent) station.LeaveBoardsIn(start.Present);
    // Everything the shift prints goes through this thread: stdout may block, the station never does.
    TSinkThread printer(view, output);
    // output and start are captured by value, so the closure stays valid on the printer thread
    // whatever happens to this frame.
    printer.Start([output, start] { output->Begin(start); });
    // If the station cannot start, the printer is still finished, with no summary and at most
    // SummaryWaitMs of waiting, before the error goes to stderr. Busy gets its own message about
    // two stations on one socket.
    if (TMaybeProblem failed = station.Start()) {
        printer.Finish({}, SummaryWaitMs);
        if (failed->Kind() == TProblemKind::Busy)
            std::fprintf(stderr, "flasher-cli: %s\nДве станции на одном гнезде записывали бы одну плату дважды.\n",
                         failed->Reason().c_str());
        else std::fprintf(stderr, "flasher-cli: не удалось следить за портами гнёзд: %s\n", failed->Reason().c_str());
        return ExitStatus(TOutcome::PortFailed);
    }
    // Ends on Ctrl-C or when the station ends by itself, for example after --boards boards. Every
    // InterruptLookMs (100 ms) the waiting count and counters go into the view, so the screen and
    // page stay current.
    while (!Interrupted() && !station.WaitEnded(InterruptLookMs)) {
        view->SetWaiting(recorder.Waiting());
        view->SetCounters(station.Counters());
    }
    // The station is stopped before anything is totalled, so the counters, crew and slots read
    // below no longer change.
    station.Stop();
    // The last boards' labels before the summary: their lines go into the log ahead of it.
    if (devices.Labels) devices.Labels->Finish();
    TShiftEnd end;
    end.Counters = station.Counters();
    end.Interrupted = Interrupted();
    end.Crew = station.Crew();
    end.Slots = station.Slots();
    // EndShift runs only after the labels have finished, and returns what became of the record;
    // Complete() feeds the exit status.
    end.Record = recorder.EndShift(end.Counters, end.Crew, end.Slots);
    // The final waiting count and counters reach the view before the lamps finish and before the
    // summary is queued.
    view->SetWaiting(recorder.Waiting());
    view->SetCounters(end.Counters);
    if (devices.Lights) devices.Lights->Finish();
    // The status is computed before the summary is printed, so it is known even if stdout blocks
    // and the process ends through _Exit.
    int status = ShiftExitStatus(end.Counters, end.Record.Complete(), end.Interrupted);
    if (!printer.Finish([output, end] { output->Summary(end); }, SummaryWaitMs)) {
        // stdout takes nothing (a paused terminal, a pipe nobody reads) and the printer is stuck in
        // a write: the run log has the shift whole. Ending normally would flush stdout and block
        // on it again, so the process ends here.
        std::_Exit(status);
    }
    return status;
}

// --operator and --batch over the station file's, refused as the file's would be.
bool TakeCrewOptions(const TStationOptions& o, TJobEntry& job)
{
    // Each option that was given is read through the same key reader as the file's Operator= and
    // Batch=, named "--operator" or "--batch" in messages. The first refusal stops the run with
    // its reason on stderr; options not given leave the file's values.
    std::string reason;
    for (auto [key, value] : {std::pair{"operator", &o.Operator}, std::pair{"batch", &o.Batch}}) {
        if (value->has_value() &&
            ReadJobShiftKey(std::string("--") + key, key, **value, job, reason) == TKeyRead::Refused) {
            std::fprintf(stderr, "flasher-cli: %s\n", reason.c_str());
            return false;
        }
    }
    return true;
}

// What --flush says of a record the hook did not take.
class TSaidOnStderr : public TRecordObserver {
public:
    void RecordNoticed(const TRecordNotice& notice) override
    {
        std::fprintf(stderr, "flasher-cli: %s\n", notice.Text.c_str());
    }
};

// A spool reported Busy gets ExitSpoolHeld, and any other refusal gets ExitUsage, so a held spool
// can be told from a bad setting.
int SpoolRefusedStatus(const TProblem& refused)
{
    return refused.Kind() == TProblemKind::Busy ? ExitSpoolHeld : ExitUsage;
}

// --flush: what a shift left in the spool beside the run log, handed to the hook in order.
int Flush(const TStationFile& file, TRecordSettings record)
{
    // --flush needs a run log and at least one receiver; per the message, a receiver is OnResult,
    // Mqtt or Postgres in the file, or --on-result.
    if (!record.Log || !record.Delivers()) {
        std::fprintf(stderr,
                     "flasher-cli: для --flush нужны журнал и получатель: Log= и OnResult=, Mqtt= или Postgres= "
                     "в [Record] файла %s "
                     "или --log и --on-result\n",
                     file.Path.c_str());
        return ExitUsage;
    }
    if (TMaybeProblem refused = OpenRecordSpool(record, TSpoolUse::Flush)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return SpoolRefusedStatus(*refused);
    }
    TSaidOnStderr said;
    // Kept() is read before flushing, so the report compares what waited with what went. For
    // example, 5 waiting and 3 taken prints "3 из 5", then the 2 left and the spool's path, and
    // returns 1.
    size_t waiting = record.Spool->Kept();
    size_t taken = FlushRecordSpool(record, said);
    std::printf("Отправлено записей: %zu из %zu.\n", taken, waiting);
    if (taken == waiting) return 0;
    std::printf("Ждут отправки: %zu, они в %s.\n", waiting - taken, record.Spool->Path().c_str());
    return 1;
}
}   // namespace

// The options live in a shared TStationOptions kept alive by the callback. global is captured by
// reference, so it must outlive the parse.
void SetupStation(CLI::App& app, const TGlobalOptions& global)
{
    auto o = std::make_shared<TStationOptions>();
    CLI::App* command = app.add_subcommand(
        "station", "Production station: program every board as it is plugged into a slot of FILE");
    command->add_option("file", o->File, "The station file: the job and the slots (see the manual)")
        ->required()
        ->type_name("FILE");
    command->add_flag("--check", o->Check, "Check FILE and its job's files and show which slots hold a board now");
    command->add_flag("--flush", o->Flush,
                      "Hand the records a shift left waiting beside the run log to its receivers, without a shift");
    command->add_option("--boards", o->Boards, "End the shift after N boards (default: at Ctrl-C)")
        ->check(CLI::NonNegativeNumber)
        ->type_name("N");
    command->add_option("--on-result", o->OnResult, "Run CMD for every board with its record (JSON) on its stdin")
        ->type_name("CMD");
    command->add_flag("--program-present", o->ProgramPresent,
                      "Program the boards already in their slots at the start too (default: leave them until "
                      "re-plugged)");
    // The timeout is taken as text and parsed in the callback, so a bad value gets the station's
    // own message and exit status.
    CLI::Option* limit = command
                             ->add_option("--on-result-timeout", o->OnResultLimitText,
                                          "Stop an --on-result command after SEC seconds, 0.1..3600 (10)")
                             ->type_name("SEC");
    command->add_flag("--learn", o->Learn,
                      "Learn each slot's socket: plug an adapter into each in turn; FILE's [Slots] is rewritten");
    command
        ->add_option("--new-slots", o->NewSlots, "With --learn: learn N new slots, added to FILE's (made if need be)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    command->add_option("--reprint", o->Reprint, "Print the label of the board whose record is ID in the run log again")
        ->type_name("ID");
    command->add_option("--operator", o->Operator, "Who works the shift: into every board's record (over FILE's)")
        ->type_name("NAME");
    command->add_option("--http", o->Http,
                        "Serve the status page and its API at ADDRESS:PORT (PORT alone: this computer only)")
        ->type_name("ADDRESS:PORT");
    command->add_option("--batch", o->Batch, "Which batch the boards are: into every board's record (over FILE's)")
        ->type_name("BATCH");
    // Runs after parsing: it copies the global options and tells a given timeout from the default
    // by count(). Any non-zero status from the station is thrown as CLI::RuntimeError, so the
    // app's exit carries it.
    command->callback([o, &global, limit] {
        o->Global = global;
        o->OnResultLimitGiven = limit->count() > 0;
        if (o->OnResultLimitGiven && !ParseOnResultSeconds(o->OnResultLimitText, o->OnResultLimit)) {
            std::fprintf(stderr, "flasher-cli: --on-result-timeout «%s»: %s\n", o->OnResultLimitText.c_str(),
                         OnResultSecondsRule);
            throw CLI::RuntimeError(ExitUsage);
        }
        int status = RunStation(*o);
        if (status != 0) throw CLI::RuntimeError(status);
    });
}

int RunStation(const TStationOptions& o)
{
    // --learn runs before the file is read, since it may create the file or rewrite its [Slots].
    if (o.Learn) return RunLearn(o, TerminalBench());
    TStationFile file;
    if (TMaybeProblem bad = ReadStationFile(o.File, file)) {
        std::fprintf(stderr, "flasher-cli: %s\n", bad->Reason().c_str());
        return ExitUsage;
    }
    // The crew options are laid over [Job] before the Crew=required check, so --operator and
    // --batch can satisfy it.
    if (!TakeCrewOptions(o, file.Job)) return ExitUsage;
    // --check and --flush program nothing, so Crew=required does not apply to them.
    if (!o.Check && !o.Flush && file.Job.Units.CrewRequired && (file.Job.Operator.empty() || file.Job.Batch.empty())) {
        std::fprintf(stderr,
                     "flasher-cli: в файле станции Crew=required: укажите оператора и партию (--operator и --batch "
                     "или Operator= и Batch= в [Job])\n");
        return ExitUsage;
    }
    TRecordSettings record;
    // --check never needs the record settings; --flush and --reprint need them but return before
    // the job's files are loaded.
    if (!o.Check) {
        if (TMaybeProblem refused = RecordOf(o, file, record)) {
            std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
            return ExitUsage;
        }
        if (o.Flush) return Flush(file, std::move(record));   // no job: nothing is programmed
        if (!o.Reprint.empty()) return Reprint(o, file, record);
    }
    auto job = std::make_unique<TStationJob>();
    // A job whose files are refused exits with the FileRefused outcome's status, not with
    // ExitUsage.
    if (TMaybeProblem refused = job->Load(file.Job)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitStatus(TOutcome::FileRefused);
    }
    if (o.Check) return Check(o, file, *job);
    // A spool is opened only when the settings deliver records somewhere, and a refusal is mapped
    // the same way as for --flush.
    if (TMaybeProblem refused = record.Delivers() ? OpenRecordSpool(record) : std::nullopt) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return SpoolRefusedStatus(*refused);
    }
    return RunShift(o, file, *job, std::move(record));
}

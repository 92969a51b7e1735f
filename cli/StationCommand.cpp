#include "cli/StationCommand.h"

#include "cli/Interrupt.h"
#include "cli/StationOutput.h"
#include "station/Station.h"
#include "station/StationJob.h"
#include "station/StationRecorder.h"
#include "station/StationRules.h"
#include "util/ExitStatus.h"
#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
// How often the loop looks for the shift's end (the threads to end, the summary) and moves the
// live counters on: the boards see Ctrl-C at once, through their links.
constexpr int32_t InterruptLookMs = 100;

std::string JobHeader(const TStationFile& file, const TStationJob& job)
{
    std::string header = "Станция " + file.Path + ": прошивка " + job.FirmwareName() + " (SHA-256 " +
                         job.FirmwareSha256().substr(0, 12) + ")";
    if (!file.Job.Fonts.empty()) header += ", шрифты " + file.Job.Fonts;
    if (file.Job.LoaderBlock > 0)
        header += ", блок загрузчика №" + std::to_string(file.Job.LoaderBlock) + " «" + file.Job.LoaderName + "»";
    return header;
}

int Check(const TStationOptions& o, const TStationFile& file, const TStationJob& job)
{
    if (!o.Global.Json) std::printf("%s\n", JobHeader(file, job).c_str());
    if (std::string warning = JobWarning(file.Job); !warning.empty()) {
        if (o.Global.Json) std::fputs(TJsonLine().Add("event", "warning").Add("text", warning).Line().c_str(), stdout);
        else std::printf("%s\n", warning.c_str());
    }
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
            std::string presence = device.empty() ? "нет платы" : device == slot.Port ? "есть" : "есть: " + device;
            std::printf("%s  %s  %s  %s\n", PadRight(slot.Label, labelWidth).c_str(),
                        PadRight(BindingText(slot.Binding), 6).c_str(), PadRight(slot.Port, portWidth).c_str(),
                        presence.c_str());
        }
    }
    return 0;
}

TOutputMode ModeOf(const TStationOptions& o)
{
    if (o.Global.Json) return TOutputMode::Json;
    return isatty(STDOUT_FILENO) ? TOutputMode::Live : TOutputMode::Lines;
}

// The first failed board's status, or 0.
int ShiftStatus(const TStationCounters& counters)
{
    return counters.Failed == 0 ? 0 : ExitStatus(counters.FirstFailure);
}

// The record as the station file names it, with the command line's --log, --on-result and
// --on-result-timeout over it. Empty when taken; otherwise why the file's log cannot be appended to.
TMaybeProblem RecordOf(const TStationOptions& o, const TStationFile& file, TRecordSettings& record)
{
    TStationFile named = file;
    if (o.Global.Log) named.Record.Log.clear();
    if (TMaybeProblem refused = RecordSettingsOf(named, record)) return refused;
    if (o.Global.Log) record.Log = o.Global.Log;
    if (!o.OnResult.empty()) {
        record.Hook = o.OnResult;
        record.HookFolder.clear();
        record.HookName = "--on-result";
    }
    if (o.OnResultLimitGiven) record.HookSeconds = o.OnResultLimit;
    return std::nullopt;
}

int RunShift(const TStationOptions& o, const TStationFile& file, const TStationJob& job, TRecordSettings record)
{
    std::vector<TSlotView> slots;
    for (const TSlotEntry& entry : file.Slots) {
        slots.emplace_back();
        slots.back().Label = entry.Label;
        slots.back().Socket = entry.Port;
    }
    TStationOutput output(ModeOf(o), JobHeader(file, job), slots);
    TStationRecorder recorder(job, std::move(record), output, output);
    TStation station(file, job, recorder);
    // Ctrl-C reaches the boards' links from the signal handler, not from the loop below.
    station.EndShiftOn(&InterruptFlag());
    if (o.Global.Trace)
        station.SetTrace([&o](const std::string& device) { return TraceSink(o.Global.Trace.get(), device); });
    station.EndAfter(o.Boards);
    std::string warning = JobWarning(file.Job);
    if (!warning.empty()) std::fprintf(stderr, "flasher-cli: %s\n", warning.c_str());
    output.Begin(warning);
    if (TMaybeProblem failed = station.Start()) {
        std::fprintf(stderr, "flasher-cli: не удалось следить за портами гнёзд: %s\n", failed->Reason().c_str());
        return ExitStatus(TOutcome::PortFailed);
    }
    while (!Interrupted() && !station.WaitEnded(InterruptLookMs)) output.ShowCounters(station.Counters());
    station.Stop();
    TStationCounters counters = station.Counters();
    TShiftRecordEnd end = recorder.EndShift(counters);
    output.Summary(counters, Interrupted(), end);
    if (!end.Complete()) return ExitRecordsUnwritten;
    if (Interrupted()) return ExitStatus(TOutcome::Stopped);
    return ShiftStatus(counters);
}
}   // namespace

void SetupStation(CLI::App& app, const TGlobalOptions& global)
{
    auto o = std::make_shared<TStationOptions>();
    CLI::App* command = app.add_subcommand(
        "station", "Production station: program every board as it is plugged into a slot of FILE");
    command->add_option("file", o->File, "The station file: the job and the slots (see the manual)")
        ->required()
        ->type_name("FILE");
    command->add_flag("--check", o->Check, "Check FILE and its job's files and show which slots hold a board now");
    command->add_option("--boards", o->Boards, "End the shift after N boards (default: at Ctrl-C)")
        ->check(CLI::NonNegativeNumber)
        ->type_name("N");
    command->add_option("--on-result", o->OnResult, "Run CMD for every board with its record (JSON) on its stdin")
        ->type_name("CMD");
    CLI::Option* limit =
        command
            ->add_option("--on-result-timeout", o->OnResultLimit, "Stop an --on-result command after SEC seconds (10)")
            ->check(CLI::PositiveNumber)
            ->type_name("SEC");
    command->callback([o, &global, limit] {
        o->Global = global;
        o->OnResultLimitGiven = limit->count() > 0;
        int status = RunStation(*o);
        if (status != 0) throw CLI::RuntimeError(status);
    });
}

int RunStation(const TStationOptions& o)
{
    TStationFile file;
    if (TMaybeProblem bad = ReadStationFile(o.File, file)) {
        std::fprintf(stderr, "flasher-cli: %s\n", bad->Reason().c_str());
        return ExitUsage;
    }
    auto job = std::make_unique<TStationJob>();
    if (TMaybeProblem refused = job->Load(file.Job)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitStatus(TOutcome::FileRefused);
    }
    if (o.Check) return Check(o, file, *job);
    TRecordSettings record;
    if (TMaybeProblem refused = RecordOf(o, file, record)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitUsage;
    }
    return RunShift(o, file, *job, std::move(record));
}

#include "cli/StationCommand.h"

#include "cli/Interrupt.h"
#include "cli/RecordDelivery.h"
#include "cli/StationOutput.h"
#include "cli/StationRecord.h"
#include "station/Station.h"
#include "station/StationJob.h"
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

int RunShift(const TStationOptions& o, const TStationFile& file, const TStationJob& job)
{
    TRunFacts facts{"station", job.FirmwareSha256(), job.FontsSha256()};
    std::unique_ptr<TRecordDelivery> onResult;
    if (!o.OnResult.empty()) {
        onResult = std::make_unique<TRecordDelivery>(o.OnResult, o.OnResultLimit);
        if (TMaybeProblem bad = onResult->Open(o.Global.Log ? SpoolPathFor(o.Global.Log->Path()) : "")) {
            std::fprintf(stderr, "flasher-cli: очередь записей: %s\n", bad->Reason().c_str());
            return ExitUsage;
        }
    }
    auto finished = [&](const TBoardRecord& record) {
        std::string json = StationRecordJson(facts, record);
        if (o.Global.Log && !o.Global.Log->Append(json).Written)
            std::fprintf(stderr, "flasher-cli: не удалось дописать журнал\n");
        if (onResult) onResult->Post(json);
    };
    std::vector<TSlotView> slots;
    for (const TSlotEntry& entry : file.Slots) {
        slots.emplace_back();
        slots.back().Label = entry.Label;
        slots.back().Socket = entry.Port;
    }
    TStationOutput output(ModeOf(o), JobHeader(file, job), slots, finished);
    TStation station(file, job, output);
    // Ctrl-C reaches the boards' links from the signal handler, not from the loop below.
    station.EndShiftOn(&InterruptFlag());
    if (o.Global.Trace)
        station.SetTrace([&o](const std::string& device) { return TraceSink(o.Global.Trace.get(), device); });
    station.EndAfter(o.Boards);
    std::string warning = JobWarning(file.Job);
    if (!warning.empty()) std::fprintf(stderr, "flasher-cli: %s\n", warning.c_str());
    output.Begin(warning);
    if (onResult) onResult->Start();
    if (TMaybeProblem failed = station.Start()) {
        std::fprintf(stderr, "flasher-cli: не удалось следить за портами гнёзд: %s\n", failed->Reason().c_str());
        return ExitStatus(TOutcome::PortFailed);
    }
    while (!Interrupted() && !station.WaitEnded(InterruptLookMs)) {
        if (onResult) output.ShowWaiting(onResult->Waiting());
        output.ShowCounters(station.Counters());
    }
    station.Stop();
    if (onResult) {
        onResult->Finish();
        output.ShowWaiting(onResult->Waiting(), onResult->SpoolPath());
    }
    TStationCounters counters = station.Counters();
    output.Summary(counters, Interrupted());
    if (o.Global.Log && !o.Global.Log->Append(StationSummaryJson(facts, counters)).Written)
        std::fprintf(stderr, "flasher-cli: не удалось дописать журнал\n");
    if (Interrupted()) return ExitStatus(TOutcome::Stopped);
    return ShiftStatus(counters);
}
// The records waiting in the spool beside the run log, handed on in order until one is refused.
int Flush(const TStationOptions& o)
{
    if (!o.Global.Log || o.OnResult.empty()) {
        std::fprintf(stderr, "flasher-cli: для --flush нужны --log (журнал, рядом с которым очередь) и --on-result\n");
        return ExitUsage;
    }
    TRecordDelivery delivery(o.OnResult, o.OnResultLimit);
    if (TMaybeProblem bad = delivery.Open(SpoolPathFor(o.Global.Log->Path()))) {
        std::fprintf(stderr, "flasher-cli: очередь записей: %s\n", bad->Reason().c_str());
        return ExitUsage;
    }
    size_t waiting = delivery.Waiting();
    size_t taken = delivery.Flush();
    std::printf("Отправлено записей: %zu из %zu.\n", taken, waiting);
    if (taken == waiting) return 0;
    std::printf("Ждут отправки: %zu, они в %s.\n", waiting - taken, delivery.SpoolPath().c_str());
    return 1;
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
    command->add_flag("--flush", o->Flush,
                      "Hand the records waiting beside the --log file to the --on-result command, without a shift");
    command->add_option("--boards", o->Boards, "End the shift after N boards (default: at Ctrl-C)")
        ->check(CLI::NonNegativeNumber)
        ->type_name("N");
    command->add_option("--on-result", o->OnResult, "Run CMD for every board with its record (JSON) on its stdin")
        ->type_name("CMD");
    command->add_option("--on-result-timeout", o->OnResultLimit, "Stop an --on-result command after SEC seconds (10)")
        ->check(CLI::PositiveNumber)
        ->type_name("SEC");
    command->callback([o, &global] {
        o->Global = global;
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
    if (o.Flush) return Flush(o);
    auto job = std::make_unique<TStationJob>();
    if (TMaybeProblem refused = job->Load(file.Job)) {
        std::fprintf(stderr, "flasher-cli: %s\n", refused->Reason().c_str());
        return ExitStatus(TOutcome::FileRefused);
    }
    if (o.Check) return Check(o, file, *job);
    return RunShift(o, file, *job);
}

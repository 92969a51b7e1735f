/*
 * Stores each record in the spool and lets a background TSpoolDelivery hand the waiting records to
 * the --on-result command; Flush does the same in the calling thread. Deliver runs the command
 * with the record and limit_ as its time limit. It reports every refusal on stderr and returns
 * false, so the record stays in the spool.
 */
#include "cli/RecordDelivery.h"

#include "util/JsonLine.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {
// The slot a record names, for what is said about it.
std::string SlotOf(const std::string& json)
{
    // Parsed without exceptions. Bad JSON, a missing slot or a non-string slot all give "?".
    nlohmann::json record = nlohmann::json::parse(json, nullptr, false);
    if (record.is_object() && record.contains("slot") && record["slot"].is_string())
        return record["slot"].get<std::string>();
    return "?";
}
}   // namespace

TRecordDelivery::TRecordDelivery(std::string command, double limitSeconds)
    : command_(std::move(command)), limit_(limitSeconds)
{
}

TMaybeProblem TRecordDelivery::Open(const std::string& spoolPath) { return spool_.Open(spoolPath); }

void TRecordDelivery::Start()
{
    // The worker's callback captures `this`. delivery_ is a member, so the worker goes away with
    // this object.
    delivery_ = std::make_unique<TSpoolDelivery>(
        spool_, [this](const std::string& json, const THookCutOff& cutOff) { return Deliver(json, cutOff); });
    delivery_->Start();
}

void TRecordDelivery::Post(const std::string& json)
{
    // A failed spool write is only reported; the wake below still happens.
    if (TMaybeProblem failed = spool_.Add(json))
        std::fprintf(stderr, "flasher-cli: запись гнезда %s не сохранена в очереди: %s\n", SlotOf(json).c_str(),
                     failed->Reason().c_str());
    // Before Start there is no worker, so the record only waits in the spool.
    if (delivery_) delivery_->Wake();
}

void TRecordDelivery::Finish()
{
    // Only a started worker is finished, within the same time limit as each command run.
    if (delivery_) delivery_->Finish(limit_);
}

size_t TRecordDelivery::Flush()
{
    return FlushSpool(spool_,
                      [this](const std::string& json, const THookCutOff& cutOff) { return Deliver(json, cutOff); });
}

bool TRecordDelivery::Deliver(const std::string& json, const THookCutOff& cutOff) const
{
    THookRun run = RunHook(command_, {}, json, limit_, cutOff);
    // Anything short of Took() returns false, so the record stays spooled.
    if (run.Took()) return true;
    std::string slot = SlotOf(json);
    // The reasons are checked in order: the command did not start, it timed out, it was cut off at
    // the end of the shift, or it exited with a status.
    if (!run.Started)
        std::fprintf(stderr, "flasher-cli: команда --on-result для гнезда %s не запущена: %s\n", slot.c_str(),
                     run.Error.c_str());
    else if (run.TimedOut)
        std::fprintf(stderr, "flasher-cli: команда --on-result для гнезда %s не уложилась в %g с и остановлена\n",
                     slot.c_str(), limit_);
    else if (run.CutShort)
        std::fprintf(stderr, "flasher-cli: команда --on-result для гнезда %s остановлена в конце смены\n",
                     slot.c_str());
    else
        std::fprintf(stderr, "flasher-cli: команда --on-result для гнезда %s завершилась с кодом %d\n", slot.c_str(),
                     run.Status);
    // The last three lines of the command's output follow the reason.
    std::fputs(LastLines(run.Output, 3).c_str(), stderr);
    std::fprintf(stderr, "flasher-cli: запись гнезда %s ждёт в очереди и будет отправлена снова\n", slot.c_str());
    return false;
}

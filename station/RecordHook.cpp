/*
 * Runs each posted record's hook on its own thread; Post joins threads already ended, and Finish
 * sets the shared cut-off once, then joins every thread.
 */
#include "station/RecordHook.h"

#include <atomic>
#include <thread>

struct TRecordHook::TRun {
    std::atomic<bool> Ended{false};
    std::thread Thread;
};

TRecordHook::TRecordHook(std::string command, std::string folder, double limitSeconds, TEnded ended)
    : command_(std::move(command)), folder_(std::move(folder)), limit_(limitSeconds), ended_(std::move(ended))
{
}

TRecordHook::~TRecordHook() { Finish(0); }

void TRecordHook::Post(THookItem item)
{
    std::lock_guard guard(lock_);
    Reap(false);
    auto run = std::make_unique<TRun>();
    // Raw pointer taken before the unique_ptr moves into the list, which keeps the TRun in place.
    TRun* self = run.get();
    run->Thread = std::thread([this, self, item = std::move(item)] {
        THookRun result = RunHook(command_, folder_, item.Json, limit_, cutOff_);
        if (ended_) ended_(item, result);
        self->Ended = true;
    });
    runs_.push_back(std::move(run));
}

void TRecordHook::Finish(double graceSeconds)
{
    int64_t cut = HookClockMs() + static_cast<int64_t>(graceSeconds * 1000);
    int64_t none = 0;
    // Only the first Finish sets the cut-off; zero means none, so a time at or below zero becomes
    // 1.
    cutOff_.compare_exchange_strong(none, cut > 0 ? cut : 1);
    std::lock_guard guard(lock_);
    Reap(true);
}

void TRecordHook::Reap(bool all)
{
    for (auto run = runs_.begin(); run != runs_.end();) {
        if (!all && !(*run)->Ended) {
            ++run;
            continue;
        }
        (*run)->Thread.join();
        run = runs_.erase(run);
    }
}

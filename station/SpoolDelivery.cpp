/*
 * Runs one delivery thread that takes the spool's oldest record, hands it to deliver_ with the
 * lock released, and settles the result back into the spool. A refused record is followed by a
 * doubling pause before the next take. Wake, Refused and Finish reach the thread through lock_ and
 * woken_, and Finish sets the cut-off once and joins. FlushSpool does the same take, hand-over and
 * settle with no thread.
 */
#include "station/SpoolDelivery.h"

#include "serial/Clock.h"

#include <algorithm>

TSpoolDelivery::TSpoolDelivery(TRecordSpool& spool, TSpoolDeliver deliver, TSpoolUnsettled unsettled)
    : spool_(spool), deliver_(std::move(deliver)), unsettled_(std::move(unsettled))
{
}

TSpoolDelivery::~TSpoolDelivery() { Finish(0); }

void TSpoolDelivery::Start()
{
    std::lock_guard guard(lock_);
    // A second Start, or a Start after Finish has begun, starts no thread.
    if (!thread_.joinable() && !finishing_) thread_ = std::thread([this] { Serve(); });
}

void TSpoolDelivery::Wake()
{
    {
        std::lock_guard guard(lock_);
        added_ = true;
    }
    woken_.notify_all();
}

void TSpoolDelivery::Refused()
{
    std::lock_guard guard(lock_);
    pauseFirst_ = true;
}

void TSpoolDelivery::Finish(double graceSeconds)
{
    {
        std::lock_guard guard(lock_);
        // Once a Finish has joined the thread, a later Finish (the destructor's, say) returns at
        // once.
        if (finishing_ && !thread_.joinable()) return;
        finishing_ = true;
        int64_t cut = HookClockMs() + static_cast<int64_t>(graceSeconds * 1000);
        int64_t none = 0;
        // Only the first Finish sets the cut-off. The max with 1 keeps it non-zero, because 0 is
        // the "not set" value that deliver_ is given otherwise.
        cutOff_.compare_exchange_strong(none, std::max<int64_t>(cut, 1));
    }
    woken_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TSpoolDelivery::Serve()
{
    std::unique_lock guard(lock_);
    for (;;) {
        // Records already waiting also satisfy the wait, so those spooled before Start are served
        // without a Wake.
        woken_.wait(guard, [this] { return finishing_ || added_ || spool_.Waiting() > 0; });
        added_ = false;
        // Past the cut-off, nothing more is handed on. What waits stays in the spool.
        if (finishing_ && HookClockMs() >= cutOff_) return;
        // The pause asked for by Refused is skipped while finishing, so the shift's end tries at
        // once.
        if (pauseFirst_ && !finishing_) {
            pauseFirst_ = false;
            PauseBeforeRetry(guard);
            continue;
        }
        std::optional<std::string> oldest = spool_.Take();
        if (!oldest) {
            if (finishing_) return;
            continue;
        }
        // The lock is released for the hand-over, so Wake, Refused and Finish do not block on a
        // slow hook.
        guard.unlock();
        bool took = deliver_(*oldest, cutOff_);
        SettleInSpool(spool_, *oldest, took, unsettled_);
        guard.lock();
        // A taken record resets the back-off. A refusal while finishing ends the thread, leaving
        // that record and those behind it in the spool.
        if (took) pauseMs_ = FirstRetryMs;
        else if (finishing_) return;
        else PauseBeforeRetry(guard);
    }
}

void TSpoolDelivery::PauseBeforeRetry(std::unique_lock<std::mutex>& guard)
{
    auto until = std::chrono::steady_clock::now() + Clock::RealDuration(pauseMs_);
    // The pause doubles as 1000, 2000, 4000 and so on, up to 60000 ms.
    pauseMs_ = std::min(pauseMs_ * 2, MaxRetryMs);
    // The shift's end cuts the pause short: the receiver may be back, and the end tries once more.
    woken_.wait_until(guard, until, [this] { return finishing_; });
}

void SettleInSpool(TRecordSpool& spool, const std::string& line, bool took, const TSpoolUnsettled& unsettled)
{
    TMaybeProblem failed = spool.Settle(line, took);
    // Only a settlement that failed, with a callback given, is reported.
    if (failed && unsettled) unsettled(line, *failed);
}

size_t FlushSpool(TRecordSpool& spool, const TSpoolDeliver& deliver, const TSpoolUnsettled& unsettled)
{
    // A cut-off of 0 means the hand-overs here are not cut short.
    THookCutOff none{0};
    size_t taken = 0;
    while (std::optional<std::string> oldest = spool.Take()) {
        bool took = deliver(*oldest, none);
        SettleInSpool(spool, *oldest, took, unsettled);
        // The first record not taken stops the flush, so later records are not handed on ahead of
        // it.
        if (!took) break;
        ++taken;
    }
    return taken;
}

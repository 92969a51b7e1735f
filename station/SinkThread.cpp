/*
 * Runs a sink on a thread of its own, with everything the thread touches kept in a TShared that
 * the thread holds through its own shared_ptr. Start launches Run, which feeds the sink, waits up
 * to LookMs for the view to change, and after a change pauses GapMs so that a burst is drawn once.
 * Finish sets Ending and Last under the mutex, wakes the pause and the view, and waits on Ended
 * for Done. The thread then feeds one last time, runs Last and sets Done, so Finish must come
 * after Start for `last` to run on the thread.
 */
#include "station/SinkThread.h"

#include <condition_variable>

struct TSinkThread::TShared {
    std::shared_ptr<const TStationView> View;
    std::shared_ptr<TStationSink> Sink;
    int32_t LookMs = 100;
    int32_t GapMs = 40;
    std::mutex Lock;
    std::condition_variable Ended;
    std::condition_variable Gap;   // ends a pause between looks when the thread is asked to end
    bool Ending = false;
    bool Done = false;
    std::function<void()> Last;

    void Run(const std::function<void()>& first)
    {
        if (first) first();
        TViewCursor cursor;
        while (true) {
            bool ending = false;
            {
                std::lock_guard guard(Lock);
                ending = Ending;
            }
            // Ending is read before this feed, so once Finish has set it the loop still feeds once
            // more and only then breaks; whatever was published before Finish reaches the sink.
            FeedSink(*View, cursor, *Sink);
            if (ending) break;
            // With no change reported within LookMs the loop goes straight to the next look; only
            // a change is followed by the GapMs pause.
            if (!View->WaitChange(cursor, LookMs)) continue;
            // What else comes meanwhile is taken in the same look.
            std::unique_lock guard(Lock);
            // The predicate is checked under the lock, so an Ending set before or during the pause
            // ends it at once instead of after GapMs.
            Gap.wait_for(guard, std::chrono::milliseconds(GapMs), [this] { return Ending; });
        }
        std::function<void()> last;
        {
            std::lock_guard guard(Lock);
            // Last runs outside the lock: a Finish whose timed wait runs out must retake the lock
            // to return, which a slow Last would otherwise block.
            last = std::move(Last);
        }
        if (last) last();
        {
            std::lock_guard guard(Lock);
            // Done is set under the lock before the notify, so Finish's predicate cannot miss it.
            Done = true;
        }
        Ended.notify_all();
    }
};

TSinkThread::TSinkThread(std::shared_ptr<const TStationView> view, std::shared_ptr<TStationSink> sink, int32_t lookMs,
                         int32_t gapMs)
    : shared_(std::make_shared<TShared>())
{
    shared_->GapMs = gapMs;
    shared_->View = std::move(view);
    shared_->Sink = std::move(sink);
    shared_->LookMs = lookMs;
}

TSinkThread::~TSinkThread()
{
    // A negative `ms` makes Finish wait without limit.
    if (thread_.joinable()) Finish({}, -1);
}

void TSinkThread::Start(std::function<void()> first)
{
    // A second Start while the thread exists is ignored, and `first` is dropped.
    if (thread_.joinable()) return;
    thread_ = std::thread([shared = shared_, first = std::move(first)] { shared->Run(first); });
}

bool TSinkThread::Finish(std::function<void()> last, int32_t ms)
{
    if (!thread_.joinable()) {
        // With no thread running, `last` runs on the caller's thread and the call reports success.
        if (last) last();
        return true;
    }
    {
        std::lock_guard guard(shared_->Lock);
        shared_->Ending = true;
        shared_->Last = std::move(last);
    }
    shared_->Gap.notify_all();
    shared_->View->Wake();
    std::unique_lock guard(shared_->Lock);
    auto done = [this] { return shared_->Done; };
    if (ms < 0) shared_->Ended.wait(guard, done);
    else shared_->Ended.wait_for(guard, std::chrono::milliseconds(ms), done);
    bool finished = shared_->Done;
    guard.unlock();
    // A thread that did not finish in time is detached; its own copy of shared_ptr keeps TShared,
    // the view and the sink alive.
    if (finished) thread_.join();
    else thread_.detach();
    return finished;
}

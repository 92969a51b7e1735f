/*
 * Holds the shared station state that the core's threads publish into and readers poll: a snapshot
 * with a version counter, and a bounded deque of events numbered from firstEvent_. Each publisher
 * updates under lock_, bumps Version, appends events through Publish and notifies changed_ after
 * releasing the lock. Readers keep a TViewCursor. ReadLocked hands a reader the events from its
 * number on and reports how many fell off the front. WaitChange blocks until the version, the
 * event count or wakes_ moves, and FeedSink drives a sink through one read.
 */
#include "station/StationView.h"

#include <algorithm>

// A limit of zero is raised to one, so the queue keeps at least the latest event.
TStationView::TStationView(std::vector<TSlotView> slots, size_t eventLimit) : eventLimit_(std::max<size_t>(eventLimit, 1))
{
    now_.Slots = std::move(slots);
}

void TStationView::Publish(TViewEvent event)
{
    // Must be called with lock_ held.
    event.At = std::chrono::system_clock::now();
    events_.push_back(std::move(event));
    // Past the limit, the oldest event is dropped and firstEvent_ advances, so each event keeps
    // its absolute number: with a limit of 1000, after 1001 events the front is event number 1.
    if (events_.size() > eventLimit_) {
        events_.pop_front();
        ++firstEvent_;
    }
}

void TStationView::SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view)
{
    {
        std::lock_guard guard(lock_);
        // An out-of-range slot is ignored without bumping the version or notifying.
        if (slot >= now_.Slots.size()) return;
        now_.Slots[slot] = view;
        ++now_.Version;
        // Progress lives in the snapshot only: a reader sees the gauge as it is when it looks.
        if (event != TSlotEvent::Progress) {
            TViewEvent e;
            e.Kind = event == TSlotEvent::State  ? TViewEventKind::State
                     : event == TSlotEvent::Step ? TViewEventKind::Step
                                                 : TViewEventKind::Message;
            e.Slot = slot;
            e.View = view;
            Publish(std::move(e));
        }
    }
    // Notifying after the lock is released means a woken reader does not block straight away on
    // the lock.
    changed_.notify_all();
}

void TStationView::Scanned(const TScanNews& news)
{
    {
        std::lock_guard guard(lock_);
        now_.Scan = news;
        ++now_.Version;
        TViewEvent e;
        e.Kind = TViewEventKind::Scan;
        e.Scan = news;
        Publish(std::move(e));
    }
    changed_.notify_all();
}

void TStationView::BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters)
{
    {
        std::lock_guard guard(lock_);
        if (slot >= now_.Slots.size()) return;
        // This is compared against the stored view before it is overwritten. A change of Flagged
        // adds a Flag event right after the Board event, so readers see the board's result before
        // the flag it moved.
        bool flagMoved = now_.Slots[slot].Tally.Flagged != view.Tally.Flagged;
        now_.Slots[slot] = view;
        now_.Counters = counters;
        ++now_.Version;
        TViewEvent e;
        e.Kind = TViewEventKind::Board;
        e.Slot = slot;
        e.View = view;
        e.Counters = counters;
        if (flagMoved) {
            TViewEvent flag = e;
            flag.Kind = TViewEventKind::Flag;
            Publish(std::move(e));
            Publish(std::move(flag));
        } else {
            Publish(std::move(e));
        }
    }
    changed_.notify_all();
}

size_t TStationView::SlotOfLabel(const std::string& label) const
{
    // A linear search that returns the first slot with the label; it is called under lock_ from
    // RecordNoticed.
    for (size_t slot = 0; slot < now_.Slots.size(); ++slot)
        if (now_.Slots[slot].Label == label) return slot;
    return TViewEvent::NoSlot;
}

void TStationView::RecordNoticed(const TRecordNotice& notice)
{
    {
        std::lock_guard guard(lock_);
        TViewEvent e;
        e.Kind = TViewEventKind::Record;
        // A notice with no label, or with a label matching no slot, is published with NoSlot and a
        // default View.
        e.Slot = notice.Label.empty() ? TViewEvent::NoSlot : SlotOfLabel(notice.Label);
        if (e.Slot != TViewEvent::NoSlot) e.View = now_.Slots[e.Slot];
        e.Notice = notice;
        ++now_.Version;
        Publish(std::move(e));
    }
    changed_.notify_all();
}

void TStationView::SetCounters(const TStationCounters& counters)
{
    {
        std::lock_guard guard(lock_);
        const TStationCounters& last = now_.Counters;
        // Counters whose finished-plus-stopped total is below the stored one are dropped, so a
        // periodic update computed before a board finished cannot roll back what BoardFinished
        // stored.
        if (counters.Total() + counters.Stopped < last.Total() + last.Stopped) return;
        now_.Counters = counters;
        ++now_.Version;
    }
    changed_.notify_all();
}

void TStationView::SetWaiting(size_t waiting)
{
    {
        std::lock_guard guard(lock_);
        // Returns without a version bump when the count is unchanged, so readers are not woken for
        // nothing.
        if (now_.Waiting == waiting) return;
        now_.Waiting = waiting;
        ++now_.Version;
    }
    changed_.notify_all();
}

TViewSnapshot TStationView::Snapshot() const
{
    std::lock_guard guard(lock_);
    return now_;
}

TViewRead TStationView::Read(TViewCursor& cursor) const
{
    std::lock_guard guard(lock_);
    return ReadLocked(cursor);
}

TViewRead TStationView::Read(TViewCursor& cursor, TViewSnapshot& now) const
{
    std::lock_guard guard(lock_);
    // The snapshot and the events are taken under one lock, so the snapshot never shows a state
    // whose events this read did not return.
    now = now_;
    return ReadLocked(cursor);
}

TViewRead TStationView::ReadLocked(TViewCursor& cursor) const
{
    TViewRead read;
    // A cursor behind the queue's front learns how many events it missed and is moved to the
    // front. For example, a new cursor at 0 after 1500 events with a limit of 1000 gets Skipped
    // 500.
    if (cursor.NextEvent < firstEvent_) {
        read.Skipped = firstEvent_ - cursor.NextEvent;
        cursor.NextEvent = firstEvent_;
    }
    uint64_t end = firstEvent_ + events_.size();
    for (uint64_t n = cursor.NextEvent; n < end; ++n) read.Events.push_back(events_[n - firstEvent_]);
    cursor.NextEvent = end;
    return read;
}

bool TStationView::WaitChange(const TViewCursor& cursor, int32_t ms) const
{
    std::unique_lock guard(lock_);
    // wakes_ is captured so that a Wake during the wait ends it even if nothing else changed. The
    // predicate also absorbs spurious wakeups and catches changes made before the wait began.
    uint64_t wakes = wakes_;
    return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] {
        return wakes_ != wakes || now_.Version != cursor.SeenVersion ||
               cursor.NextEvent < firstEvent_ + events_.size();
    });
}

void TStationView::Wake() const
{
    {
        std::lock_guard guard(lock_);
        // The increment happens under lock_, so WaitChange cannot miss it between checking its
        // predicate and going to sleep.
        ++wakes_;
    }
    changed_.notify_all();
}

bool FeedSink(const TStationView& view, TViewCursor& cursor, TStationSink& sink)
{
    TViewSnapshot now;
    TViewRead read = view.Read(cursor, now);
    if (read.Skipped > 0) sink.Skipped(read.Skipped);
    for (const TViewEvent& event : read.Events) sink.Event(event);
    // This is computed before SeenVersion is updated below, since that update would hide the
    // snapshot change.
    bool changed = now.Version != cursor.SeenVersion || read.Skipped > 0 || !read.Events.empty();
    if (now.Version != cursor.SeenVersion) {
        cursor.SeenVersion = now.Version;
        // Show comes after all of this read's events, as TStationSink expects.
        sink.Show(now);
    }
    return changed;
}

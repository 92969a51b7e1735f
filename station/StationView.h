// One view of the station for everything that watches it: the window, the command line's live
// screen, its lines and its JSON, and the sinks to come (signal lights, a status page). The core
// publishes into it and never waits for a reader; each reader takes it at its own pace, on its own
// thread:
//   - a snapshot: each slot's latest state and the counters (progress coalesced: a reader that
//     looks seldom sees the last gauge, not every move of it);
//   - an ordered, bounded queue of the events that must not be lost (a state, a step, a message, a
//     board's result, a slot's flag, a record's fate). A reader that falls more than the bound
//     behind is told how many it skipped; the run log has every board.
//
//   auto view = std::make_shared<TStationView>(slots);
//   TStationRecorder recorder(job, record, *view, *view);   // the record first, then the view
//   TStation station(file, job, recorder);
//   TSinkThread reader(view, sink);                          // or FeedSink from a window's timer
#pragma once

#include "station/Station.h"
#include "station/StationRecorder.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

enum class TViewEventKind {
    State,     // the slot's state changed (View.State)
    Step,      // a new workflow step (View.Step)
    Message,   // the workflow showed a message (View.Lines)
    Board,     // a board ended: View.Last its record, Counters with it counted
    Flag,      // the slot's flag was raised or cleared by the board before (View.Tally)
    Record,    // what became of a record (Notice)
    Scan,      // a scan and what it did (Scan), or what a scanner came to
};

struct TViewEvent {
    TViewEventKind Kind = TViewEventKind::State;
    static constexpr size_t NoSlot = std::numeric_limits<size_t>::max();
    size_t Slot = NoSlot;   // NoSlot: a record notice about the log as a whole
    std::chrono::system_clock::time_point At;   // when it happened, for the readers' time stamps
    TSlotView View;                             // the slot as it was then
    TStationCounters Counters;                  // Board
    TRecordNotice Notice;                       // Record
    TScanNews Scan;                             // Scan
};

struct TViewSnapshot {
    uint64_t Version = 0;   // moves on with every change
    std::vector<TSlotView> Slots;
    TStationCounters Counters;
    size_t Waiting = 0;   // records waiting for the hook
    TScanNews Scan;       // the last scan, and the bench's scanning after it
};

// Where a reader is: the next event it will read and the snapshot it saw last.
struct TViewCursor {
    uint64_t NextEvent = 0;
    uint64_t SeenVersion = 0;
};

struct TViewRead {
    uint64_t Skipped = 0;   // events dropped before the reader came to them
    std::vector<TViewEvent> Events;
};

class TStationView : public TStationObserver, public TRecordObserver {
public:
    static constexpr size_t DefaultEventLimit = 1000;
    explicit TStationView(std::vector<TSlotView> slots, size_t eventLimit = DefaultEventLimit);

    // Published by the core's threads; none of them waits for a reader.
    void SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view) override;
    void BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters) override;
    void RecordNoticed(const TRecordNotice& notice) override;
    void Scanned(const TScanNews& news) override;
    // The counters as the core has them now (the shift's time moves on); older ones than the last
    // board's are not taken.
    void SetCounters(const TStationCounters& counters);
    void SetWaiting(size_t waiting);

    TViewSnapshot Snapshot() const;
    // The events from the cursor on, the cursor moved past them.
    TViewRead Read(TViewCursor& cursor) const;
    // The same, and in `now` the snapshot of the same moment: a sink never shows a state whose
    // events it has not yet had.
    TViewRead Read(TViewCursor& cursor, TViewSnapshot& now) const;
    // Waits up to `ms` for a change the cursor has not seen; true when there is one or Wake was called.
    bool WaitChange(const TViewCursor& cursor, int32_t ms) const;
    // Ends the readers' waits now (a reader asked to end).
    void Wake() const;

private:
    void Publish(TViewEvent event);   // locked
    TViewRead ReadLocked(TViewCursor& cursor) const;
    size_t SlotOfLabel(const std::string& label) const;

    const size_t eventLimit_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    TViewSnapshot now_;
    std::deque<TViewEvent> events_;
    uint64_t firstEvent_ = 0;   // the number of events_.front()
    mutable uint64_t wakes_ = 0;
};

// What watches the station through the view. Calls come one at a time from the reader's thread.
class TStationSink {
public:
    virtual ~TStationSink() = default;
    virtual void Event(const TViewEvent& event) = 0;
    // `events` were dropped before this sink came to them (it fell behind by more than the bound).
    virtual void Skipped(uint64_t events) = 0;
    // The slots and counters as they are now; called after the events, when anything changed.
    virtual void Show(const TViewSnapshot& now) = 0;
};

// One look: the events since the cursor, in order (after how many were skipped), then the
// snapshot when it changed. False when nothing had changed.
bool FeedSink(const TStationView& view, TViewCursor& cursor, TStationSink& sink);

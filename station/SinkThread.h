// A sink fed from the station's view on a thread of its own: whatever the sink does (a write to a
// paused terminal, a pipe nobody reads), it holds up nothing but itself. The view and the sink are
// shared with the thread, so a thread stuck for good can be left behind without either going away
// under it.
#pragma once

#include "station/StationView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TSinkThread {
public:
    // `lookMs`: how often the sink looks even when nothing was published (a clock it shows);
    // `gapMs`: the least time between two looks, so a burst of progress costs one drawing.
    TSinkThread(std::shared_ptr<const TStationView> view, std::shared_ptr<TStationSink> sink, int32_t lookMs = 100,
                int32_t gapMs = 40);
    ~TSinkThread();   // Finish without a last word, waiting as long as it takes
    TSinkThread(const TSinkThread&) = delete;
    TSinkThread& operator=(const TSinkThread&) = delete;

    // Starts the thread; `first` runs on it before the first look.
    void Start(std::function<void()> first = {});
    // Feeds the sink what is left, runs `last` on its thread and ends it. True when that was done
    // within `ms`; otherwise the thread is left to itself (detached), still holding the sink.
    bool Finish(std::function<void()> last, int32_t ms);

private:
    struct TShared;
    std::shared_ptr<TShared> shared_;
    std::thread thread_;
};

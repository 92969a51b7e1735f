// A slot's socket switched off and on again once its adapter dropped off while a board was at work
// and has stayed away `PowerCycleAfter` seconds (PowerCycle=yes in [Job]; never by default): the
// pull and plug a person would do for an adapter hung or knocked off the bus. Once per loss: the
// socket is not switched again until its adapter has come back. The switching is serial/PortPower's.
#pragma once

#include "serial/PortPower.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TSlotPowerCycle {
public:
    // `afterMs`: clock ticks the adapter stays away first; `usb`: where its place is looked up.
    TSlotPowerCycle(bool enabled, int32_t afterMs, TUsbRoots usb);

    // On the job's thread: where the adapter on `device` sits, read while it is there.
    void JobStarted(const std::string& port, const std::string& device);
    // On the job's thread: its board's end; `portGone`: the adapter vanished during the work.
    void JobEnded(bool portGone);
    // On the watcher's thread: the port as seen now. True when the socket is to be switched now;
    // else `due` the ticks until it may be (-1: nothing waits).
    bool Due(bool present, uint32_t now, int64_t& due);

    // The tile's lines before the switching; then the switching itself (off, a pause, on) and the
    // tile's lines after it. On a thread of the slot's own.
    std::vector<std::string> Announce() const;
    std::vector<std::string> Cycle();
    // For the slot's next board's record: how its socket was switched since the last board
    // ("hub-port", "hub-request", "authorized"; "none": due but could not be); then cleared.
    std::string TakeForRecord();

    static constexpr int32_t OffMs = 2000;   // a hub port's power off long enough for the adapter to reset

private:
    const bool enabled_;
    const int32_t afterMs_;
    const TUsbRoots usb_;
    std::string node_;                      // job's, then the switching's (ordered by lost_)
    std::atomic<bool> lost_{false};         // set by the job, taken by the watcher
    bool waiting_ = false;                  // watcher's
    uint32_t lostAt_ = 0;                   // watcher's
    mutable std::mutex recordLock_;
    std::string forRecord_;
};

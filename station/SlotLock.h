// One station per socket: a lock per slot's port, taken when a station starts watching it and let
// go when it stops or its process ends, however it ends. The lock keeps who holds it (the process
// and its station file), so a second station on the same socket says which one it met.
// Linux: flock on a file per port in /run/lock (else the runtime or temporary folder); Windows: a
// file per port in %TEMP% opened for writing by its holder alone, removed when it closes.
#pragma once

#include "util/Problem.h"

#include <memory>
#include <string>

class TSlotLock {
public:
    TSlotLock();
    ~TSlotLock();   // lets go
    TSlotLock(const TSlotLock&) = delete;
    TSlotLock& operator=(const TSlotLock&) = delete;

    // Takes the lock of the port whose SlotPortKey is `key`, for the station of `stationFile`. Empty
    // when it is taken (or no lock can be kept on this machine: the station is not held up by
    // that); otherwise Busy with the holder's station file and process.
    TMaybeProblem Take(const std::string& key, const std::string& stationFile);
    // The same kind of lock on the file at `path` (a spool's, beside it), holding `text`. Busy
    // carries the holder's text as it is (empty when the holder has not written it yet).
    TMaybeProblem TakeFile(const std::string& path, const std::string& text);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// This process's id, as a lock file names its holder.
long ThisProcessId();
// The lock file's name for `key` (a hash of it), in whatever folder the platform keeps them.
std::string SlotLockName(const std::string& key);
// What a lock file holds: the holder's process id and station file, one line each.
std::string SlotLockText(long process, const std::string& stationFile);
// Why a station cannot take a port whose lock file holds `text` (SlotLockText's; empty when the
// holder has not written it yet).
std::string SlotTakenReason(const std::string& text);

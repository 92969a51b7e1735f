// The station's eyes on its slots' ports, one file per system: inotify on the folders holding the
// slots' names on Linux (PortWatchLinux.cpp), a light poll of Plug and Play's ports on Windows
// (PortWatchWin32.cpp). Idle, it sleeps in the kernel: no busy loop.
//
// The whole contract of a platform's watcher is here: what a slot's port string binds to, whether
// its device is present now, and the watch itself.
#pragma once

#include "serial/UsbSocket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TSlotBinding { Socket, ById, PortName };

// What a port string binds to: a socket (/dev/serial/by-path/... or the USB place "usb:1-1.4.2" on
// Linux; a location path on Windows), a by-id name (a device instance id on Windows) or a port name.
TSlotBinding BindingOf(const std::string& port);

// The device to open for `port` when it is present now; empty when it is not.
std::string PresentDevice(const std::string& port);

// The port a station file's slot line names, `written` as it stands there: a relative path is
// taken from the file's folder `folder` (Linux); a COM name or a device's name as it is (Windows).
std::string SlotPortName(const std::string& written, const std::string& folder);
// What two slots' ports are compared by: equal when they name one socket. On Linux the folder
// resolved (links, "//", "." and "..") and the name kept as written, since a by-path link may not
// exist yet; on Windows the name in one letter case.
std::string SlotPortKey(const std::string& port);

class TPortWatch {
public:
    explicit TPortWatch(std::vector<std::string> ports);
#ifndef _WIN32
    // Slots bound by their USB place looked up under `usb` (a test's tree) instead of the system's.
    TPortWatch(std::vector<std::string> ports, const TUsbRoots& usb);
#endif
    ~TPortWatch();
    TPortWatch(const TPortWatch&) = delete;
    TPortWatch& operator=(const TPortWatch&) = delete;

    // False when the ports cannot be watched; `error` says why.
    bool Start(std::string& error);
    // Blocks until something may have changed about a watched port, Wake is called or `ms` real
    // milliseconds passed (< 0: no limit). Call from one thread.
    void Wait(int64_t ms);
    // Ends a Wait under way or the next one at once; from any thread.
    void Wake();
    // How many times port `index` was seen to go away, so a pull and a plug between two looks
    // are not missed. Read on Wait's thread.
    uint64_t Removals(size_t index) const;
    // The device to open for port `index` when it is present, else empty: now (Linux) or as of
    // the last look (Windows). Read on Wait's thread.
    std::string Device(size_t index) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

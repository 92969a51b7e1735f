// The machine's serial devices, found without opening any (opening raises an attached board's
// modem lines): what the main window's port list, `flasher-cli ports` and the run log's adapter
// serial number show. A port object knows nothing of them. One file per system
// (PortListLinux.cpp, PortListWin32.cpp); the parts below the list are here for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// A serial device on this machine, for the port list and `flasher-cli ports`.
struct PortInfo {
    std::string Path;      // /dev/ttyUSB0
    std::string UsbId;     // "0403:6001" for USB adapters, else empty
    std::string Serial;    // USB serial number, else empty
    std::string Product;   // USB product name, else empty
    bool Free = true;      // no other program holds it (a lock on it, or a lock file)
};
// The serial devices the kernel reports, in natural order (ttyS2 before ttyS10). Never opens a
// device, so an attached board sees no change of its modem lines. Without `findHolders` every
// port counts as free and the lock table is not read.
std::vector<PortInfo> EnumeratePorts(bool findHolders = true);

// The USB serial number of the adapter behind `device` (a link to it allowed), read now: empty when
// the device is on no USB adapter, the adapter has none, or it has gone. Read while the adapter is
// there: a record made after a pull would have nothing to say.
std::string UsbSerialOf(const std::string& device);

// Linux: where the enumeration looks. Tests point it at a tree of their own.
struct TPortListRoots {
    std::string TtyClass = "/sys/class/tty";
    std::string Devices = "/dev";
    std::vector<std::string> LockFolders = {"/var/lock", "/run/lock"};
    std::string LockTable = "/proc/locks";
};
std::vector<PortInfo> EnumeratePortsIn(const TPortListRoots& roots, bool findHolders);
// UsbSerialOf under `roots` (its tty class).
std::string UsbSerialIn(const TPortListRoots& roots, const std::string& device);

// Whether /proc/locks (its text) shows a lock held by a process other than `self` on the file
// with this device number and inode.
bool LockedInProcLocks(const std::string& locks, unsigned major, unsigned minor, uint64_t inode, pid_t self);

// Whether a UUCP lock file's text names a live process other than `self`. A file that names no
// process counts as held: somebody made it on purpose.
bool LockFileHeld(const std::string& content, pid_t self);

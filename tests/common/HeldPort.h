// Another process holding a port for a while, as ModemManager probing a new port or a terminal
// program does: it opens the port as soon as it appears and makes it exclusive (TIOCEXCL, and
// flock, which holds even against root, whom the kernel lets past TIOCEXCL).
#pragma once

#include <string>
#include <sys/types.h>

class THeldPort {
public:
    // Starts the holder: it waits (up to 20 s) for `path` to appear, then holds it until LetGo.
    explicit THeldPort(const std::string& path);
    ~THeldPort();   // lets go
    THeldPort(const THeldPort&) = delete;
    THeldPort& operator=(const THeldPort&) = delete;

    // Waits until the holder holds the port; false after `ms` or when it could not.
    bool WaitHeld(int ms = 20000);
    // The holder closes the port and ends; at once when it was not holding it yet.
    void LetGo();
    pid_t Process() const { return pid_; }

private:
    pid_t pid_ = -1;
    int held_ = -1;      // the holder writes a byte here once it holds the port
    int release_ = -1;   // closed by LetGo: the holder's read ends
    bool holding_ = false;
};

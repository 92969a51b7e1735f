// Running a program for a benchmark: its wall time, CPU time and peak memory.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct Usage {
    double WallSeconds = 0, CpuSeconds = 0, PeakMb = 0;
    int Status = -1;
};

// Starts `argv` with stdout into the file `out` and stdin from /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out);

// Starts `argv` with its stdout on a pipe whose read end goes to `*out`, or into /dev/null when
// `out` is null; stdin from /dev/null, `env` ("NAME=value") added to its environment.
pid_t StartChild(const std::vector<std::string>& argv, int* out, const std::vector<std::string>& env = {});

// Runs `argv` to its end (stdout into `out`) and measures it.
Usage Run(const std::vector<std::string>& argv, const std::string& out);

// What making one board's links costs: the board link and the loader link a station makes for
// every board it programs (and flasher-cli for every --port), created and destroyed ROUNDS times.
// Beside it, one walk of the machine's serial devices, the port list's own cost, for scale.
//
// Usage: link_bench [rounds, default 300]
//
// A benchmark measures real time, so it reads the steady clock itself.
#include "board/BoardLink.h"
#include "loader/LoaderLink.h"
#include "serial/PortList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
using Steady = std::chrono::steady_clock;

double MicrosSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count();
}

// Microseconds of each of `rounds` runs of `work`, sorted.
template <typename F> std::vector<double> Timed(int rounds, F work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        Steady::time_point start = Steady::now();
        work();
        times.push_back(MicrosSince(start));
    }
    std::sort(times.begin(), times.end());
    return times;
}

void Print(const char* what, const std::vector<double>& sorted)
{
    double sum = 0;
    for (double t : sorted) sum += t;
    std::printf("%-34s median %9.1f us   mean %9.1f us   fastest %9.1f us   (%zu runs)\n", what,
                sorted[sorted.size() / 2], sum / static_cast<double>(sorted.size()), sorted.front(), sorted.size());
}
}   // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    if (rounds < 1) {
        std::fputs("usage: link_bench [rounds]\n", stderr);
        return 2;
    }
    std::printf("serial devices on this machine: %zu\n", EnumeratePorts(false).size());
    Print("one port list (EnumeratePorts)", Timed(rounds, [] { (void)EnumeratePorts(false); }));
    Print("one board's links (board+loader)", Timed(rounds, [] {
              auto board = std::make_unique<TBoardLink>("/dev/ttyUSB0");
              auto loader = std::make_unique<TLoaderLink>("/dev/ttyUSB0");
          }));
    return 0;
}

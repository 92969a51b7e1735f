// The station's memory over a long shift: SLOTS simulated boards (board-sim, clock scaled) in one
// flasher-cli station, each board pulled out and plugged in again as soon as its record is out, so
// BOARDS boards go through the slots back to back. Prints the station's resident memory (VmRSS)
// after the first CHECK boards and after the last; anything kept per board shows as the difference.
//
// Goal: RSS after 10,000 boards within 1 MB of RSS after 500 (8 slots).
//
// Usage: station_memory_bench [--slots N] [--boards N] [--check N] [--scale S] [BIN_DIR]
//        (defaults 8 slots, 10000 boards, 500 checked, clock 20 x faster)
#include "BenchProcess.h"

#include "tests/common/JsonLine.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct Options {
    int Slots = 8;
    int Boards = 10000;
    int Check = 500;
    double Scale = 20;
    fs::path Bin;
};

// The process's resident memory in KiB (VmRSS).
long RssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// "S3": appended, as station_bench does (GCC 12 at -O3 sees a memcpy overlap in "S" + number).
std::string Label(int slot)
{
    std::string label = "S";
    label += std::to_string(slot);
    return label;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}   // namespace

int main(int argc, char** argv)
{
    Options o;
    o.Bin = fs::canonical("/proc/self/exe").parent_path();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--slots") o.Slots = std::stoi(next());
        else if (a == "--boards") o.Boards = std::stoi(next());
        else if (a == "--check") o.Check = std::stoi(next());
        else if (a == "--scale") o.Scale = std::stod(next());
        else o.Bin = a;
    }
    fs::path dir = fs::temp_directory_path() / ("station-memory-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "slots");
    {
        std::ofstream file(dir / "st.ini");
        file << "[Job]\nSettle=20\n[Record]\nLog=" << (dir / "run.log").string() << "\n[Slots]\n";
        for (int i = 1; i <= o.Slots; ++i) file << Label(i) << "=" << (dir / "slots" / Label(i)).string() << "\n";
    }
    std::string scale = std::to_string(o.Scale);
    std::vector<pid_t> sims;
    for (int i = 1; i <= o.Slots; ++i)
        sims.push_back(StartChild({(o.Bin / "board-sim").string(), "--unplugged", "--clock-scale", scale, "--link",
                              (dir / "slots" / Label(i)).string()},
                             nullptr));
    SleepMs(300);
    int out = -1;
    pid_t station = StartChild({(o.Bin / "flasher-cli").string(), "station", (dir / "st.ini").string(), "--json",
                           "--boards", std::to_string(o.Boards)},
                          &out, {"FLASHER_CLOCK_SCALE=" + scale});
    SleepMs(500);
    for (pid_t sim : sims) kill(sim, SIGUSR1);
    auto start = std::chrono::steady_clock::now();
    FILE* in = fdopen(out, "r");
    char line[16384];
    int boards = 0, passed = 0;
    long atCheck = -1, atEnd = -1;
    while (std::fgets(line, sizeof line, in)) {
        auto event = ParseJsonObject(line);
        if (!event || !event->count("event") || event->at("event") != "board") continue;
        ++boards;
        passed += event->at("outcome") == "passed";
        size_t slot = std::stoul(event->at("slot").substr(1)) - 1;
        if (boards == o.Check) atCheck = RssKb(station);
        if (boards == o.Boards) atEnd = RssKb(station);
        if (boards % 1000 == 0) {
            std::printf("%6d boards  RSS %ld KiB  %.0f s\n", boards, RssKb(station),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::fflush(stdout);
        }
        // Out and in again: the next board in the slot, plugged once the board-sim has pulled the
        // last one out (its link gone), so the two signals are never taken in the wrong order.
        kill(sims[slot], SIGUSR2);
        fs::path link = dir / "slots" / Label(static_cast<int>(slot) + 1);
        for (int waited = 0; fs::is_symlink(link) && waited < 2000; ++waited) SleepMs(1);
        kill(sims[slot], SIGUSR1);
    }
    std::fclose(in);
    int status = 0;
    waitpid(station, &status, 0);
    for (pid_t sim : sims) kill(sim, SIGTERM);
    for (pid_t sim : sims) waitpid(sim, nullptr, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The boards at work when the count is reached end stopped: counted, not passed.
    std::printf("%d slots, %d boards (%d passed) in %.0f s\n", o.Slots, boards, passed, seconds);
    std::printf("station RSS after %d boards: %.2f MB; after %d: %.2f MB; difference %.3f MB (goal <= 1 MB)\n",
                o.Check, atCheck / 1024.0, boards, atEnd / 1024.0, (atEnd - atCheck) / 1024.0);
    fs::remove_all(dir);
    return 0;
}

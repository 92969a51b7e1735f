// The production station under a shift's load: SLOTS simulated boards on paced lines, each
// plugged into its slot at a random moment within SPAN seconds, and one flasher-cli station
// watching them, at real speed. Prints per board how long after it appeared its job started and
// how long the job took against one board alone, and flasher-cli's CPU while no board works; then
// how soon a board pulled out in the middle of its job is recorded.
//
// Goals: every board starts within 0.5 s of appearing, takes at most 1.05 x one board alone, and
// the station idles below 0.1 % of a core; a board pulled out mid-job is recorded within 1 s.
//
// First, the station's idle CPU with its slots' by-path folder missing at its start, made later,
// and a folder made and removed in it (goal 0 %).
//
// Usage: station_bench [--slots N] [--span S] [--idle S] [--seed N] [--quick] [--wide] [--folders] [BIN_DIR]
//        (defaults 16 slots, 60 s, 10 s of idle measured; --quick: 4 slots, 10 s, 3 s; --wide: a
//        64-slot station, boards plugged within 60 s; --folders: only the idle station's folders)
#include "BenchProcess.h"

#include "tests/common/JsonLine.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {
struct Options {
    int Slots = 16;
    double Span = 60;
    double Idle = 10;
    unsigned Seed = 1;
    fs::path Bin;
};

struct SlotTimes {
    Steady::time_point Plugged{}, Working{}, Pulled{}, Ended{};
    double Seconds = -1;
    std::string Outcome;
};

// What a station run does: when each slot's board is plugged in (seconds after the start), how
// long the station is watched idle first, and when each board is pulled out again (seconds after
// its job started; < 0: left in).
struct ShiftPlan {
    std::vector<double> PlugAt;
    double IdleSeconds = 0;
    double PullAfter = -1;
};

// CPU seconds (user + system) the process has used.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void SleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Pulls out each board `after` seconds after its job started, once.
void PullMidJob(std::vector<SlotTimes>& times, const std::vector<pid_t>& sims, std::mutex& lock, double after)
{
    auto wait = std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(after));
    for (size_t pulled = 0; pulled < sims.size();) {
        SleepFor(0.005);
        std::lock_guard guard(lock);
        for (size_t i = 0; i < sims.size(); ++i) {
            SlotTimes& t = times[i];
            if (t.Working == Steady::time_point{} || t.Pulled != Steady::time_point{} ||
                Steady::now() < t.Working + wait)
                continue;
            t.Pulled = Steady::now();
            kill(sims[i], SIGUSR2);
            ++pulled;
        }
    }
}

// One station run as `plan` says, ended by the station itself once every board has ended. Returns
// the slots' times; `idleCpu` the station's CPU seconds while idle before the first board.
std::vector<SlotTimes> Shift(const Options& o, const fs::path& dir, const ShiftPlan& plan, double& idleCpu)
{
    const std::vector<double>& plugAt = plan.PlugAt;
    size_t n = plugAt.size();
    fs::remove_all(dir);
    fs::create_directories(dir / "slots");
    std::ofstream(dir / "st.ini") << "[Job]\nSettle=100\n[Slots]\n";
    std::vector<pid_t> sims;
    for (size_t i = 0; i < n; ++i) {
        // Appended: in "S" + std::to_string(i + 1) GCC 12 at -O3 sees a memcpy overlap that cannot
        // happen (-Wrestrict).
        std::string label = "S";
        label += std::to_string(i + 1);
        std::ofstream(dir / "st.ini", std::ios::app) << label << "=" << (dir / "slots" / label).string() << "\n";
        sims.push_back(
            StartChild({(o.Bin / "board-sim").string(), "--unplugged", "--pace", "--link", (dir / "slots" / label).string()},
                  nullptr));
    }
    SleepFor(0.3);
    int out = -1;
    pid_t station = StartChild({(o.Bin / "flasher-cli").string(), "station", (dir / "st.ini").string(), "--json", "--boards",
                           std::to_string(n)},
                          &out);
    std::vector<SlotTimes> times(n);
    std::mutex lock;
    size_t ended = 0;
    std::thread reader([&] {
        FILE* in = fdopen(out, "r");
        char line[8192];
        while (std::fgets(line, sizeof line, in)) {
            auto event = ParseJsonObject(line);
            if (!event || !event->count("slot")) continue;
            size_t i = std::stoul(event->at("slot").substr(1)) - 1;
            std::lock_guard guard(lock);
            if (event->at("event") == "slot" && event->at("state") == "working") times[i].Working = Steady::now();
            if (event->at("event") == "board") {
                times[i].Ended = Steady::now();
                times[i].Seconds = std::stod(event->at("seconds"));
                times[i].Outcome = event->at("outcome");
                ++ended;
            }
        }
        std::fclose(in);
    });
    SleepFor(0.5);   // the station is up and watching
    double idleStart = CpuSeconds(station);
    SleepFor(plan.IdleSeconds);
    idleCpu = CpuSeconds(station) - idleStart;
    auto start = Steady::now();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return plugAt[a] < plugAt[b]; });
    for (size_t i : order) {
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(plugAt[i])));
        {
            std::lock_guard guard(lock);
            times[i].Plugged = Steady::now();
        }
        kill(sims[i], SIGUSR1);
    }
    if (plan.PullAfter >= 0) PullMidJob(times, sims, lock, plan.PullAfter);
    int status = 0;
    waitpid(station, &status, 0);
    reader.join();
    for (pid_t sim : sims) kill(sim, SIGTERM);
    for (pid_t sim : sims) waitpid(sim, nullptr, 0);
    return times;
}

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A station started before any adapter, as on a fresh machine: its slots' by-path folder (and the
// serial folder above it) missing. Its CPU is measured idle over `seconds` as it is, then once
// the folders have appeared, then after a folder was made and removed inside by-path.
void IdleWithFoldersComing(const Options& o, const fs::path& dir, double seconds)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path serial = dir / "serial", byPath = serial / "by-path";
    std::ofstream file(dir / "st.ini");
    file << "[Job]\nSettle=100\n[Slots]\n";
    for (int i = 1; i <= o.Slots; ++i) {
        std::string label = "S";   // appended, as in Shift (-Wrestrict)
        label += std::to_string(i);
        file << label << "=" << (byPath / label).string() << "\n";
    }
    file.close();
    pid_t station = StartChild({(o.Bin / "flasher-cli").string(), "station", (dir / "st.ini").string(), "--json"}, nullptr);
    SleepFor(0.5);   // the station is up and watching
    auto idle = [&](const char* when) {
        double start = CpuSeconds(station);
        SleepFor(seconds);
        std::printf("station CPU while idle, %s: %.4f %% of a core over %.0f s (goal 0 %%)\n", when,
                    100.0 * (CpuSeconds(station) - start) / seconds, seconds);
    };
    idle("by-path folder missing");
    fs::create_directories(byPath);
    SleepFor(0.2);
    idle("by-path folder made after the start");
    fs::create_directory(byPath / "x");
    fs::remove(byPath / "x");
    SleepFor(0.2);
    idle("a folder made and removed in by-path");
    kill(station, SIGINT);
    waitpid(station, nullptr, 0);
    fs::remove_all(dir);
}
}   // namespace

int main(int argc, char** argv)
{
    Options o;
    bool folders = false;   // only the idle station whose by-path folder comes later
    o.Bin = fs::canonical("/proc/self/exe").parent_path();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--slots") o.Slots = std::stoi(next());
        else if (a == "--span") o.Span = std::stod(next());
        else if (a == "--idle") o.Idle = std::stod(next());
        else if (a == "--seed") o.Seed = static_cast<unsigned>(std::stoul(next()));
        else if (a == "--folders") folders = true;
        else if (a == "--wide") o.Slots = 64;
        else if (a == "--quick") {
            o.Slots = 4;
            o.Span = 10;
            o.Idle = 3;
        } else o.Bin = a;
    }
    fs::path dir = fs::temp_directory_path() / ("station-bench-" + std::to_string(getpid()));
    IdleWithFoldersComing(o, dir / "folders", o.Idle);
    if (folders) return 0;

    double idle = 0;
    std::vector<SlotTimes> alone = Shift(o, dir / "alone", {{0.0}, o.Idle}, idle);
    double baseline = alone[0].Seconds;
    std::printf("one board alone: %.2f s (%s)\n", baseline, alone[0].Outcome.c_str());

    std::mt19937 random(o.Seed);
    std::uniform_real_distribution<double> moment(0, o.Span);
    std::vector<double> plugAt(static_cast<size_t>(o.Slots));
    for (double& at : plugAt) at = moment(random);
    double idleCpu = 0;
    std::vector<SlotTimes> times = Shift(o, dir / "shift", {plugAt, o.Idle}, idleCpu);

    std::printf("%d slots, boards plugged at random within %.0f s (seed %u)\n", o.Slots, o.Span, o.Seed);
    std::printf("slot  plugged(s)  start after(ms)  took(s)  x alone  outcome\n");
    double worstStart = 0, worstRatio = 0;
    int passed = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        double startMs = Ms(times[i].Working - times[i].Plugged);
        double ratio = times[i].Seconds / baseline;
        worstStart = std::max(worstStart, startMs);
        worstRatio = std::max(worstRatio, ratio);
        passed += times[i].Outcome == "passed";
        std::printf("S%-3zu  %10.2f  %15.0f  %7.2f  %7.3f  %s\n", i + 1, plugAt[i], startMs, times[i].Seconds, ratio,
                    times[i].Outcome.c_str());
    }
    std::printf("passed %d of %d\n", passed, o.Slots);
    std::printf("slowest start after appearing: %.0f ms (goal <= 500)\n", worstStart);
    std::vector<double> ratios;
    for (const SlotTimes& t : times) ratios.push_back(t.Seconds / baseline);
    std::sort(ratios.begin(), ratios.end());
    std::printf("slowest board: %.3f x one board alone (goal <= 1.05), median %.3f\n", worstRatio,
                ratios[ratios.size() / 2]);
    std::printf("station CPU while idle: %.4f %% of a core over %.0f s (goal < 0.1 %%)\n", 100.0 * idleCpu / o.Idle,
                o.Idle);

    // A quarter of the slots (at least one), plugged in together and each pulled out a third of
    // the way through one board's time.
    std::vector<double> together(static_cast<size_t>(std::max(1, o.Slots / 4)), 0.0);
    std::vector<SlotTimes> pulls = Shift(o, dir / "pulled", {together, 0, baseline / 3}, idle);
    double worstPull = 0;
    for (const SlotTimes& t : pulls) {
        double ms = t.Ended > t.Pulled ? Ms(t.Ended - t.Pulled) : -1;
        worstPull = std::max(worstPull, ms);
        std::printf("pulled mid-job: recorded %s %.0f ms after the pull\n", t.Outcome.c_str(), ms);
    }
    std::printf("slowest record after a pull: %.0f ms (goal <= 1000)\n", worstPull);
    fs::remove_all(dir);
    return 0;
}

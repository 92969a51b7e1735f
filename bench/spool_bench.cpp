// `flasher-cli station --flush` of a long outage's records: the cost per record of 1,000 waiting
// against 20,000 waiting. First the spool's own part, in this process: the journal opened, each
// record handed to a receiver that takes it at once and settled, as --flush does. Then, with
// --cli, the whole command with a hook run per record (`cat >/dev/null`), as a station's user has it.
//
// Goal: per record, 20,000 cost at most 1.2 x 1,000.
//
// Usage: spool_bench [--cli] [--runs N] [BIN_DIR]   (BIN_DIR: where flasher-cli is; by default
//        beside this program)
#include "station/RecordSpool.h"
#include "station/SpoolDelivery.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {
// A board's record as a station writes it, about 600 bytes.
std::string Record(int n)
{
    char id[40];
    std::snprintf(id, sizeof id, "5f0c%04x-1b2c-4d3e-8f40-%012d", n % 0x10000, n);
    return std::string("{\"id\":\"") + id +
           "\",\"slot\":\"A1\",\"socket\":\"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.1:1.0-port0\","
           "\"start\":\"2026-12-13T10:00:00Z\",\"end\":\"2026-12-13T10:00:04Z\",\"outcome\":\"passed\","
           "\"version\":\"3.12\",\"text\":\"Программирование завершено!\",\"exit\":0,\"operator\":\"Иванова\","
           "\"batch\":\"2026-12-A\",\"firmware_sha256\":\"9b74c9897bac770ffc029102a200c5de8bd0bc4d6fb1a9e5c05ee6f1"
           "2e6c0b1a\",\"fonts_sha256\":\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\","
           "\"station\":\"station\",\"seconds\":4.1}\n";
}

// A spool of `count` records waiting, as a shift whose receiver was down leaves it.
void WriteSpool(const std::string& path, int count)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (int n = 1; n <= count; ++n) file << Record(n);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds per record of the spool opened and flushed to a receiver that takes every record.
double SpoolFlush(const std::string& path, int count)
{
    WriteSpool(path, count);
    auto start = Steady::now();
    TRecordSpool spool;
    if (TMaybeProblem refused = spool.Open(path)) {
        std::fprintf(stderr, "spool_bench: %s\n", refused->Reason().c_str());
        std::exit(1);
    }
    size_t taken = FlushSpool(spool, [](const std::string&, const THookCutOff&) { return true; });
    double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    if (taken != static_cast<size_t>(count) || spool.Kept() != 0) {
        std::fprintf(stderr, "spool_bench: %zu of %d records flushed\n", taken, count);
        std::exit(1);
    }
    return seconds / count;
}

// Seconds per record of flasher-cli station --flush with a hook per record.
double CliFlush(const fs::path& bin, const fs::path& dir, int count)
{
    std::ofstream(dir / "st.ini") << "[Job]\n\n[Slots]\nA1=" << (dir / "A1").string() << "\n";
    std::string log = (dir / "run.log").string();
    WriteSpool(SpoolPathFor(log), count);
    std::string command = "'" + (bin / "flasher-cli").string() + "' station '" + (dir / "st.ini").string() +
                          "' --flush --log '" + log + "' --on-result 'cat >/dev/null' >/dev/null";
    auto start = Steady::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    if (status != 0 || fs::file_size(SpoolPathFor(log)) != 0) {
        std::fprintf(stderr, "spool_bench: %s ended with %d, records left in the spool\n", command.c_str(), status);
        std::exit(1);
    }
    return seconds / count;
}

void Compare(const char* what, const char* unit, double scale, double small, double large)
{
    std::printf("%s: 1,000 waiting %.2f %s per record, 20,000 waiting %.2f %s per record: %.2f x (goal <= 1.2 x)\n",
                what, small * scale, unit, large * scale, unit, large / small);
}
}   // namespace

int main(int argc, char** argv)
{
    bool cli = false;
    int runs = 5;
    fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--cli") cli = true;
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else bin = arg;
    }
    fs::path dir = fs::temp_directory_path() / ("spool-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "alone.spool").string();
    std::vector<double> small, large;
    for (int run = 0; run < runs; ++run) {
        small.push_back(SpoolFlush(path, 1000));
        large.push_back(SpoolFlush(path, 20000));
    }
    Compare("the spool, opened and flushed (median of runs)", "us", 1e6, Median(small), Median(large));
    if (cli) {
        double one = CliFlush(bin, dir, 1000);
        double many = CliFlush(bin, dir, 20000);
        Compare("flasher-cli station --flush with a hook", "ms", 1e3, one, many);
    }
    fs::remove_all(dir);
    return 0;
}

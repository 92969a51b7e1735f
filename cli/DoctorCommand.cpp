/*
 * Registers the doctor subcommand and runs its checks. The findings are the machine checks, plus
 * the socket checks when a station file is given. Each finding is printed as a text line or a JSON
 * line, then a summary follows. The exit status is 1 when any finding blocks a shift.
 */
#include "cli/DoctorCommand.h"

#include "util/ExitStatus.h"
#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <cstdio>

constexpr int DoctorBlocked = 1;

void SetupDoctor(CLI::App& app, const TGlobalOptions& global)
{
    auto options = std::make_shared<TDoctorOptions>();
    CLI::App* command = app.add_subcommand(
        "doctor", "Look the machine over before a shift: services that take ports, access, adapters, hubs; "
                  "exit 1 when something blocks a shift");
    command->add_option("station", options->StationFile, "Also say whether each socket of this station file is present")
        ->type_name("FILE");
    // The global options are copied in only when the callback runs, after the whole command line
    // is parsed.
    command->callback([options, &global] {
        options->Global = global;
        int status = RunDoctor(*options, TBenchRoots{});
        // RuntimeError carries the status; 0 ends normally.
        if (status != 0) throw CLI::RuntimeError(status);
    });
}

std::string FindingJson(const TFinding& f)
{
    return TJsonLine()
        .Add("event", "finding")
        .Add("check", f.Check)
        .Add("level", LevelKey(f.Level))
        .Add("what", f.What)
        .Add("why", f.Why)
        .Add("todo", f.ToDo)
        .Line();
}

namespace {
// A station file that cannot be read is a finding of its own: the shift would not start.
std::vector<TFinding> StationFindings(const TDoctorOptions& o, const TBenchRoots& roots)
{
    if (o.StationFile.empty()) return {};
    TStationFile file;
    // An unreadable file gives one blocking finding instead of socket checks.
    if (TMaybeProblem refused = ReadStationFile(o.StationFile, file))
        return {{"station-file", TFindingLevel::Blocking, "Файл станции не принят", refused->Reason(),
                 "Исправьте его: flasher-cli station ФАЙЛ --check"}};
    return CheckSockets(roots, file);
}
}   // namespace

int RunDoctor(const TDoctorOptions& o, const TBenchRoots& roots)
{
    std::vector<TFinding> findings = CheckMachine(roots);
    for (TFinding& f : StationFindings(o, roots)) findings.push_back(std::move(f));
    // Blocking is judged over the machine and station findings together.
    bool blocked = BlocksShift(findings);
    for (const TFinding& f : findings) {
        if (o.Global.Json) std::fputs(FindingJson(f).c_str(), stdout);
        else std::printf("%s %s\n", PadRight(LevelText(f.Level), 8).c_str(), FindingLine(f).c_str());
    }
    if (o.Global.Json) std::fputs(TJsonLine().Add("event", "summary").Add("blocking", blocked).Line().c_str(), stdout);
    else std::printf("%s\n", blocked ? "Смене мешает то, что отмечено «мешает»." : "Смене ничто не мешает.");
    // Flushed so every line reaches a pipe before the program exits.
    std::fflush(stdout);
    return blocked ? DoctorBlocked : 0;
}

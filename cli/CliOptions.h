// What every flasher-cli subcommand shares: the options given before it, its --port, and how its
// callback ends the program with the workflow's outcome.
#pragma once

#include "cli/TraceFile.h"
#include "util/Dialogue.h"
#include "util/RunLog.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TGlobalOptions {
    bool Yes = false;
    std::shared_ptr<TTraceFile> Trace;   // --trace FILE; null when the run is not traced
    bool Json = false;                   // --json: JSON Lines on stdout instead of text
    std::shared_ptr<TRunLog> Log;        // --log FILE; null without one
};

// Each subcommand's options, bound by its Setup function and read by its Run function.
struct TBoardOptions {
    TGlobalOptions Global;
    std::vector<std::string> Ports;
};

struct TProgramOptions : TBoardOptions {
    std::string Fonts;      // also write the fonts of this .gly file
    std::string Firmware;   // the firmware file to send instead of the embedded one
};

struct TLoaderOptions {
    TGlobalOptions Global;
    std::string Port;
    std::string Command;   // "loader write": what the run log and the JSON result name
};

struct TLoaderWriteOptions : TLoaderOptions {
    int32_t Block = 0;   // 1..8 as the window shows them
    std::string Name;
    std::string Fonts;      // the firmware with the fonts of this .gly file
    std::string Image;      // or a block image saved by `loader dump`
    std::string Firmware;   // the firmware file to store instead of the embedded one
};

struct TLoaderEraseOptions : TLoaderOptions {
    int32_t Block = 0;   // 0: none given
    bool All = false;
};

struct TLoaderClockOptions : TLoaderOptions {
    bool Sync = false;
};

struct TLoaderDumpOptions : TLoaderOptions {
    int32_t Block = 0;
    std::string Out;
};

struct TStationOptions {
    TGlobalOptions Global;
    std::string File;
    bool Check = false;
    bool Flush = false;                // hand the records a shift left waiting to the hook
    int32_t Boards = 0;                // end the shift after this many boards; 0: at Ctrl-C
    std::string OnResult;              // the command run per board with its record on stdin
    std::string OnResultLimitText;     // as given: checked as the station file checks it
    double OnResultLimit = 10;         // seconds
    bool OnResultLimitGiven = false;   // else the station file's
    bool ProgramPresent = false;       // program the boards found in their slots at the start too
    bool Learn = false;                // learn the slots' sockets by plugging instead of a shift
    int32_t NewSlots = 0;              // with Learn: learn this many new slots, not the file's own
    std::string Reprint;               // print the label of this record of the run log again
    std::string Http;                  // the status page's ADDRESS:PORT, over the file's [Status] Http

    // Over the station file's Operator and Batch when given.
    std::optional<std::string> Operator;
    std::optional<std::string> Batch;
};

// -y/--yes, --trace, --json and --log on the program itself; subcommands take them after their
// name too. A trace or log file that cannot be written is a usage error.
void SetupGlobalOptions(CLI::App& app, TGlobalOptions& global);
// Once every command is set up: each command's --help lists, below its own options, the program's
// options it takes too (--yes, --trace, --json, --log).
void ShowGlobalOptionsUnderCommands(CLI::App& app);

// `--port DEV`, required.
CLI::Option* AddPortOption(CLI::App& command, std::string& port);
// `--port DEV`, required, repeatable: one board per port.
CLI::Option* AddPortsOption(CLI::App& command, std::vector<std::string>& ports);

// The first word on the command line that names no command where one is expected ("flash" in
// `flasher-cli flash --help`, "copy" in `flasher-cli loader copy`), with the commands that were
// expected there; an empty word when every command is known. Option values are not words.
struct TUnknownCommand {
    std::string Word;
    const CLI::App* Expected = nullptr;
};
TUnknownCommand FindUnknownCommand(const CLI::App& app, const std::vector<std::string>& args);

// "Неизвестная команда: flash" and the commands that can stand there, for stderr.
std::string UnknownCommandText(const TUnknownCommand& unknown);

// The end of a subcommand's callback: anything but Done leaves flasher-cli with its exit status
// (CLI::RuntimeError, which CLI11 turns into that status without printing).
void Finish(TOutcome outcome);

// The subcommand's callback: its options get the global ones parsed before it, then `run` does the
// work and Finish ends the program with its outcome.
template <typename Options>
void CallRun(CLI::App& command, std::shared_ptr<Options> options, const TGlobalOptions& global,
             TOutcome (*run)(const Options&))
{
    command.callback([options = std::move(options), &global, run] {
        options->Global = global;
        Finish(run(*options));
    });
}

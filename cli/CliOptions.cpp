/*
 * Registers the program-wide options and the port options on CLI11 apps, builds the version text
 * and the help footers, and finds a word that names no command. ShowGlobalOptionsUnderCommands has
 * to run after every command is added, because it copies the footer only into the commands that
 * exist at that moment. FindUnknownCommand walks the arguments one command level at a time. It
 * uses OptionOf and TakesValue to skip option values, so a value such as a trace file name is
 * never taken for a command.
 */
#include "cli/CliOptions.h"

#include "firmware/Firmware.h"
#include "util/ExitStatus.h"

#include <algorithm>

namespace {
std::string VersionText()
{
    const TFirmware& firmware = EmbeddedFirmware();
    std::string text = std::string("flasher-cli ") + FLASHER_VERSION + "\nfirmware " + firmware.Version + " " +
                       firmware.Date;
    // A build that embeds only a placeholder firmware says so after the firmware's version and
    // date.
    if (firmware.Placeholder) text += " placeholder";
    return text;
}

// The option `arg` ("--trace", "-p", "--log=FILE") of `app` or of a command above it (their options
// are taken after a command's name too); null when none has that name.
const CLI::Option* OptionOf(const CLI::App* app, const std::string& arg)
{
    // "--log=FILE" becomes "--log"; without '=' find returns npos and the whole argument is kept.
    std::string name = arg.substr(0, arg.find('='));
    // Parents are searched too, because fallthrough lets a parent's options follow a subcommand's
    // name.
    for (; app; app = app->get_parent())
        if (const CLI::Option* option = app->get_option_no_throw(name)) return option;
    return nullptr;
}

// Flags expect no value (maximum 0), so "--json" takes none while "--trace" takes the next
// argument.
bool TakesValue(const CLI::Option& option) { return option.get_expected_max() > 0; }
}   // namespace

void SetupGlobalOptions(CLI::App& app, TGlobalOptions& global)
{
    app.add_flag("-y,--yes", global.Yes, "Answer Yes to every question and do not wait for Enter");
    app.add_option_function<std::string>(
           "--trace",
           [&global](const std::string& path) {
        // The file is opened while the option is parsed, so a path that cannot be written fails as
        // a usage error before any command runs.
        auto file = std::make_shared<TTraceFile>(path);
        if (!file->Ok()) throw CLI::ValidationError("--trace", "Cannot write the trace file " + path);
        global.Trace = std::move(file);
           },
           "Write one line per packet (time, port, direction, hex) to FILE")
        ->type_name("FILE");
    app.add_flag("--json", global.Json, "Print JSON Lines on stdout instead of text; nothing is asked (see --yes)");
    app.add_option_function<std::string>(
           "--log",
           [&global](const std::string& path) {
        auto log = std::make_shared<TRunLog>();
        if (TMaybeProblem refused = log->Open(path))
            throw CLI::ValidationError("--log", "Cannot append to the log file " + path + ": " + refused->Reason());
        global.Log = std::move(log);
           },
           "Append one JSON line per board and run to FILE")
        ->type_name("FILE");
    app.set_version_flag("--version", VersionText, "Print the program's and the built-in firmware's version");
    // The options above are also taken after a subcommand's name.
    app.fallthrough();
}

void ShowGlobalOptionsUnderCommands(CLI::App& app)
{
    std::string text = "\nOptions of the program, taken after the command's name too:\n";
    for (const CLI::Option* option : app.get_options()) {
        // Help and version are left out of the footer.
        if (option == app.get_help_ptr() || option == app.get_version_ptr()) continue;
        std::string name = option->get_name(false, true);
        if (TakesValue(*option)) name += " " + option->get_type_name();
        // Descriptions start at column 28 after the two-space indent; "--trace FILE" (12
        // characters) gets 16 spaces, and a name of 28 or more characters gets just two.
        text += "  " + name + std::string(name.size() < 28 ? 28 - name.size() : 2, ' ') + option->get_description() +
                "\n";
    }
    std::vector<CLI::App*> commands = app.get_subcommands([](const CLI::App*) { return true; });
    // An index loop, because push_back can invalidate iterators; nested commands are appended to
    // the list, so commands at every depth get the footer.
    for (size_t i = 0; i < commands.size(); ++i) {
        commands[i]->footer(text);
        for (CLI::App* inner : commands[i]->get_subcommands([](const CLI::App*) { return true; }))
            commands.push_back(inner);
    }
}

CLI::Option* AddPortOption(CLI::App& command, std::string& port)
{
    return command.add_option("-p,--port", port, "Serial device the board hangs on, e.g. /dev/ttyUSB0")
        ->required()
        ->type_name("DEV");
}

CLI::Option* AddPortsOption(CLI::App& command, std::vector<std::string>& ports)
{
    return command.add_option("-p,--port", ports, "Serial device a board hangs on; repeat it for several boards")
        ->required()
        ->type_name("DEV")
        ->take_all()
        ->allow_extra_args(false);
}

void Finish(TOutcome outcome)
{
    if (outcome != TOutcome::Done) throw CLI::RuntimeError(ExitStatus(outcome));
}

TUnknownCommand FindUnknownCommand(const CLI::App& app, const std::vector<std::string>& args)
{
    const CLI::App* level = &app;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" every argument is positional.
        if (arg == "--") break;
        // A lone "-" counts as a word, not an option.
        if (arg.size() > 1 && arg[0] == '-') {
            const CLI::Option* option = OptionOf(level, arg);
            // A value given apart from its option is skipped: in "--trace out.txt flash" the word
            // "out.txt" is passed over and "flash" is checked.
            if (option && TakesValue(*option) && arg.find('=') == std::string::npos) ++i;
            continue;
        }
        // A word where a command is due: the commands' names are all this level takes.
        auto commands = level->get_subcommands([](const CLI::App*) { return true; });
        // A level with no subcommands takes the remaining words as its own arguments.
        if (commands.empty()) break;
        auto command = std::find_if(commands.begin(), commands.end(),
                                    [&arg](const CLI::App* c) { return c->check_name(arg); });
        if (command == commands.end()) return {arg, level};
        level = *command;
    }
    return {};
}

std::string UnknownCommandText(const TUnknownCommand& unknown)
{
    std::string text = "Неизвестная команда: " + unknown.Word + "\nКоманды:\n";
    auto commands = unknown.Expected->get_subcommands([](const CLI::App*) { return true; });
    size_t width = 0;
    // Names are padded to the longest plus two spaces, so every description starts in the same
    // column.
    for (const CLI::App* command : commands) width = std::max(width, command->get_name().size());
    for (const CLI::App* command : commands) {
        std::string name = command->get_name();
        text += "  " + name + std::string(width - name.size() + 2, ' ') + command->get_description() + "\n";
    }
    return text;
}

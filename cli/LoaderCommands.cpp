/*
 * Registers the `loader` subcommands (list, write, erase, format, clock, dump) with CLI11 and runs
 * each one. Each Setup function makes a shared options object, binds its flags and hands it, with
 * the matching Run function, to CallRun. Each Run function calls OnLoaderSession with three
 * things: an image maker, a note said if the run is stopped, and a lambda that does the command's
 * work on the refreshed session. Only `write` builds its image from files (WriteImage); every
 * other command passes PlainImage. Block numbers are 1..BlockCount on the command line and become
 * 0-based indexes only where the session is called.
 */
#include "cli/LoaderCommands.h"

#include "cli/LoaderRun.h"
#include "cli/TerminalDialogue.h"
#include "fonts/FontFile.h"
#include "loader/BlockImage.h"
#include "loader/LoaderImageWorkflow.h"
#include "loader/LoaderLink.h"
#include "serial/PortNotes.h"
#include "util/AtomicFile.h"
#include "util/JsonLine.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Prints a header row, then one row per block with the three cells BlockRowTexts gives. The row
// number passed is 1-based, matching the numbers shown to the user.
void PrintBlockList(const TLoaderSession& session)
{
    // The number is left-aligned in three columns and the name padded to 40, so the sizes line up
    // in one column.
    auto printRow = [](const std::string& number, const std::string& name, const std::string& size) {
        std::printf("%-3s %s %s\n", number.c_str(), PadRight(name, 40).c_str(), size.c_str());
    };
    printRow("No", "Название", "Размер");
    for (int32_t row = 1; row <= BlockCount; ++row) {
        auto cells = session.BlockRowTexts(row);
        printRow(cells[0], cells[1], cells[2]);
    }
}

// With --json: one object per block and one for the clock, in ISO 8601 (the loader's local time).
void PrintBlockListJson(const std::string& port, const TLoaderSession& session)
{
    // Output numbers are 1-based, so row 1 reads Blocks[0]. An empty block reports an empty name
    // and size 0 instead of reading its header.
    for (int32_t row = 1; row <= BlockCount; ++row) {
        const BlockInfo& block = session.Blocks[static_cast<size_t>(row - 1)];
        std::fputs(TJsonLine()
                       .Add("event", "block")
                       .Add("port", port)
                       .Add("number", row)
                       .Add("name", block.IsEmpty() ? std::string() : block.Header.Name())
                       .Add("size", static_cast<int64_t>(block.IsEmpty() ? 0 : block.Header.DataSize()))
                       .Add("empty", block.IsEmpty())
                       .Line()
                       .c_str(),
                   stdout);
    }
    // Uses the clock already held in the session's LastClock; no request goes to the loader here.
    const TSystemTime& t = session.LastClock;
    char iso[48];
    // Every field is zero-padded to a fixed width, giving the form YYYY-MM-DDTHH:MM:SS with no
    // time zone.
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02uT%02u:%02u:%02u", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
    std::fputs(TJsonLine().Add("event", "clock").Add("port", port).Add("time", iso).Line().c_str(), stdout);
}

// Building the image tells a refused file on the terminal; a refused placeholder is told as the
// loader session tells its messages (an event with --json).
class TImageDialogue : public TTerminalDialogue {
public:
    // Hands the --yes setting (Global.Yes) to the terminal dialogue. It keeps only a reference to
    // the options, so the dialogue must not outlive them.
    explicit TImageDialogue(const TLoaderWriteOptions& o) : TTerminalDialogue(o.Global.Yes), options_(o) {}
    TAnswer ShowMessage(const TMessage& message) override
    {
        // A refused firmware file is printed by PrintRefusal and answered Ok at once, without a
        // question.
        if (message.Id == TMessageId::FirmwareRefused) {
            PrintRefusal(message.Text);
            return TAnswer::Ok;
        }
        // Every message other than the two refusals goes to the plain terminal dialogue.
        if (message.Id != TMessageId::PlaceholderRefused) return TTerminalDialogue::ShowMessage(message);
        // A short-lived loader view, built from the same global options and port, shows the
        // refused placeholder the way session messages are shown, so with --json it comes out as
        // an event.
        return TTerminalLoaderView(options_.Global, options_.Port).ShowMessage(message);
    }

private:
    // A reference into the caller's options; it is valid only while WriteImage's call runs.
    const TLoaderWriteOptions& options_;
};

// The image `loader write` stores: a dumped image file, or the firmware with optional fonts.
TOutcome WriteImage(const TLoaderWriteOptions& o, const TLoaderLink& link, TBlockImage& image)
{
    // The dialogue lives only for this call. PrepareLoaderImage gets the image, firmware and fonts
    // paths exactly as given on the command line, empty when an option was left out.
    TImageDialogue ui(o);
    return PrepareLoaderImage(link, {o.Image, o.Firmware, o.Fonts}, ui, image);
}

// The firmware alone: what the session's image holds when nothing is written.
TOutcome PlainImage(const TLoaderLink&, TBlockImage& image)
{
    // An empty font set, so the image holds the firmware without extra fonts. The set lives until
    // the end of this statement, and the link is not used.
    BuildBlockImage(*std::make_unique<TFontSet>(), image);
    return TOutcome::Done;
}

// What a stop leaves in the loader, for commands that change nothing there.
constexpr const char* NothingChangedNote = "В загрузчике ничего не изменено.";

// The label for a 1-based block number; every message about a block starts with it.
std::string BlockName(int32_t block) { return "Блок №" + std::to_string(block); }

// Shows an error box through the loader view, so it goes out like the session's own messages.
void ShowError(TTerminalLoaderView& view, TMessageId id, const std::string& text)
{
    view.ShowMessage({id, "Ошибка!", text, TBoxKind::Error});
}

// The stored block read back into `out`, replaced whole so that a failed dump never leaves half
// a file.
TOutcome DumpBlock(const TLoaderDumpOptions& o, TTerminalLoaderView& view, TLoaderSession& session)
{
    // --block is range-checked to 1..BlockCount, so the index is 0..BlockCount-1.
    int32_t index = o.Block - 1;
    // The block is read into a fresh image, and the file is touched only after the read returns
    // Done.
    auto dumped = std::make_unique<TBlockImage>();
    TOutcome read = session.ReadBlock(index, *dumped);
    // An empty block gets its own error text naming the output file. The next line still returns
    // NothingStored as the outcome.
    if (read == TOutcome::NothingStored)
        ShowError(view, TMessageId::BlockEmpty,
                  BlockName(o.Block) + " пуст!\nСохранять нечего, файл " + o.Out + " не записан.");
    // Any outcome other than Done returns before ReplaceFile, so a file already at o.Out stays as
    // it was.
    if (read != TOutcome::Done) return read;
    // The whole image goes to ReplaceFile as one byte span. On failure the box names the file, the
    // reason goes to stderr and the run ends FileRefused.
    if (TMaybeProblem problem = ReplaceFile(o.Out, {reinterpret_cast<const char*>(dumped->data()), dumped->size()})) {
        ShowError(view, TMessageId::FileWriteFailed, "Не удалось записать файл " + o.Out);
        std::fprintf(stderr, "%s\n", problem->Reason().c_str());
        return TOutcome::FileRefused;
    }
    // The confirmation takes the stored name from the session's block list and the byte count from
    // the image just written.
    view.Confirm(BlockName(o.Block) + " «" + session.Blocks[index].Header.Name() + "» сохранён в файл " + o.Out + " (" +
                 std::to_string(dumped->size()) + " байт).");
    return TOutcome::Done;
}

// Adds the subcommand with --port and records its full name, such as "loader dump", in o.Command.
// OnLoaderSession writes that name into the run log.
CLI::App* AddLoaderCommand(CLI::App& loader, const char* name, const char* help, TLoaderOptions& o)
{
    CLI::App* command = loader.add_subcommand(name, help);
    AddPortOption(*command, o.Port);
    o.Command = std::string("loader ") + name;
    return command;
}

CLI::Option* AddBlockOption(CLI::App& command, int32_t& block)
{
    // CLI11's Range check refuses numbers outside 1..BlockCount while parsing, so the Run
    // functions can subtract 1 without checking again.
    return command.add_option("-b,--block", block, "Block number, 1..8")->check(CLI::Range(1, BlockCount));
}
}   // namespace

void SetupLoader(CLI::App& app, const TGlobalOptions& global)
{
    CLI::App* loader = app.add_subcommand("loader", "Work with the loader's eight data blocks and its clock");
    // Exactly one subcommand is required, so `loader` alone is a usage error.
    loader->require_subcommand(1);
    SetupLoaderList(*loader, global);
    SetupLoaderWrite(*loader, global);
    SetupLoaderErase(*loader, global);
    SetupLoaderFormat(*loader, global);
    SetupLoaderClock(*loader, global);
    SetupLoaderDump(*loader, global);
}

void SetupLoaderList(CLI::App& loader, const TGlobalOptions& global)
{
    // The options are shared with CallRun, so what CLI11 parses into them stays alive after setup
    // returns.
    auto o = std::make_shared<TLoaderOptions>();
    CallRun(*AddLoaderCommand(loader, "list", "List the eight blocks and the clock", *o), o, global, RunLoaderList);
}

TOutcome RunLoaderList(const TLoaderOptions& o)
{
    // list changes nothing, so the stop note says so. The operation only prints what the session
    // holds after the refresh.
    return OnLoaderSession(o, PlainImage, NothingChangedNote,
                           [&](TLoaderLink&, TTerminalLoaderView&, TLoaderSession& session) {
        if (o.Global.Json) PrintBlockListJson(o.Port, session);
        else PrintBlockList(session);
        return TOutcome::Done;
    });
}

void SetupLoaderWrite(CLI::App& loader, const TGlobalOptions& global)
{
    auto o = std::make_shared<TLoaderWriteOptions>();
    CLI::App* write = AddLoaderCommand(loader, "write", "Write the firmware (and fonts) or a dumped image into a block",
                                       *o);
    // --block is required here. --image excludes --fonts, and --firmware excludes --image, but
    // --firmware together with --fonts is allowed.
    AddBlockOption(*write, o->Block)->required();
    write->add_option("--name", o->Name, "Name stored with the block (63 characters at most)");
    auto* fontsOption =
        write->add_option("--fonts", o->Fonts, "Include the extra fonts of this .gly file")->type_name("FILE.gly");
    auto* imageOption = write->add_option("--image", o->Image, "Store a 65536-byte block image saved by `loader dump`")
                            ->type_name("FILE")
                            ->excludes(fontsOption);
    write->add_option("--firmware", o->Firmware, "Store this 9747-byte firmware file instead of the built-in image")
        ->type_name("FILE")
        ->excludes(imageOption);
    CallRun(*write, o, global, RunLoaderWrite);
}

TOutcome RunLoaderWrite(const TLoaderWriteOptions& o)
{
    // The stop note for a write: the block may be left as before or empty, the other blocks are
    // untouched, and the user should write it again.
    std::string note = BlockName(o.Block) +
                       " остался прежним или пустым, другие блоки не тронуты: запишите его ещё раз.";
    // Adapts WriteImage to the image maker's signature by capturing the options.
    auto imageOfFiles = [&](const TLoaderLink& link, TBlockImage& image) { return WriteImage(o, link, image); };
    return OnLoaderSession(o, imageOfFiles, note,
                           [&](TLoaderLink& link, TTerminalLoaderView& view, TLoaderSession& session) {
        // Before writing, the link may warn about a slow adapter, judged by how many chunks the
        // image splits into.
        link.SayIfSlowAdapter(ImageChunks(session.Image()), view);
        // A dumped image keeps its own name unless another is given.
        std::string name = !o.Name.empty() || o.Image.empty() ? o.Name : HeaderOf(session.Image()).Name();
        // The block is 1-based on the command line; Write takes the 0-based index.
        TOutcome outcome = session.Write(o.Block - 1, name);
        // The confirmation reads the name and size back from the session's block list after the
        // write.
        if (outcome == TOutcome::Done)
            view.Confirm(BlockName(o.Block) + " записан: «" + session.Blocks[o.Block - 1].Header.Name() + "», " +
                         std::to_string(session.Blocks[o.Block - 1].Header.DataSize()) + " байт.");
        return outcome;
    });
}

void SetupLoaderErase(CLI::App& loader, const TGlobalOptions& global)
{
    auto o = std::make_shared<TLoaderEraseOptions>();
    CLI::App* erase = AddLoaderCommand(loader, "erase", "Erase one block or all of them", *o);
    auto* blockOption = AddBlockOption(*erase, o->Block);
    // --block and --all exclude each other; CLI11 refuses a command line that gives both.
    blockOption->excludes(erase->add_flag("--all", o->All, "Erase all eight blocks"));
    // Checked once parsing is complete. The code treats Block == 0 as "--block not given", and the
    // Range check only runs when --block is present, so giving neither option is raised as a
    // missing required option.
    erase->parse_complete_callback([o] {
        if (o->Block == 0 && !o->All) throw CLI::RequiredError("--block or --all");
    });
    CallRun(*erase, o, global, RunLoaderErase);
}

TOutcome RunLoaderErase(const TLoaderEraseOptions& o)
{
    std::string note = o.All ? "Часть блоков могла остаться не стёртой: проверьте список блоков (loader list)."
                             : BlockName(o.Block) + " мог остаться не стёртым: проверьте список блоков (loader list).";
    return OnLoaderSession(o, PlainImage, note, [&](TLoaderLink&, TTerminalLoaderView& view, TLoaderSession& session) {
        // --all goes through EraseAll; otherwise only the one 0-based index is erased.
        TOutcome outcome = o.All ? session.EraseAll() : session.Erase(o.Block - 1);
        if (outcome == TOutcome::Done) view.Confirm(o.All ? "Все блоки стёрты." : BlockName(o.Block) + " стёрт.");
        return outcome;
    });
}

void SetupLoaderFormat(CLI::App& loader, const TGlobalOptions& global)
{
    auto o = std::make_shared<TLoaderOptions>();
    CallRun(*AddLoaderCommand(loader, "format", "Format the loader's block store (all blocks are lost)", *o), o, global,
            RunLoaderFormat);
}

TOutcome RunLoaderFormat(const TLoaderOptions& o)
{
    const char* note = "Загрузчик мог остаться не отформатированным: отформатируйте его ещё раз.";
    // The lambda captures nothing because format uses no option beyond those OnLoaderSession
    // already has.
    return OnLoaderSession(o, PlainImage, note, [](TLoaderLink&, TTerminalLoaderView& view, TLoaderSession& session) {
        TOutcome outcome = session.Format();
        if (outcome == TOutcome::Done) view.Confirm("Загрузчик отформатирован: все блоки пусты.");
        return outcome;
    });
}

void SetupLoaderClock(CLI::App& loader, const TGlobalOptions& global)
{
    auto o = std::make_shared<TLoaderClockOptions>();
    CLI::App* clock = AddLoaderCommand(loader, "clock",
                                       "Show the loader's clock; --sync sets it to this computer's time", *o);
    clock->add_flag("--sync", o->Sync, "Set the loader's clock to the local time first");
    CallRun(*clock, o, global, RunLoaderClock);
}

TOutcome RunLoaderClock(const TLoaderClockOptions& o)
{
    // Without --sync nothing changes, so the stop note is the plain one. With --sync a stop may
    // leave the clock as it was.
    const char* note = o.Sync ? "Часы загрузчика могли остаться прежними: повторите установку." : NothingChangedNote;
    return OnLoaderSession(o, PlainImage, note, [&](TLoaderLink&, TTerminalLoaderView&, TLoaderSession& session) {
        // Without --sync the run is Done once the refresh has read the store. A SyncClock that
        // returns false ends the run as LinkLost.
        return !o.Sync || session.SyncClock() ? TOutcome::Done : TOutcome::LinkLost;
    });
}

void SetupLoaderDump(CLI::App& loader, const TGlobalOptions& global)
{
    auto o = std::make_shared<TLoaderDumpOptions>();
    CLI::App* dump = AddLoaderCommand(loader, "dump", "Read a stored block back into a 65536-byte image file", *o);
    AddBlockOption(*dump, o->Block)->required();
    // --out is required because dump has no other place to put the image.
    dump->add_option("--out", o->Out, "Image file to write")->required()->type_name("FILE");
    CallRun(*dump, o, global, RunLoaderDump);
}

TOutcome RunLoaderDump(const TLoaderDumpOptions& o)
{
    // The stop note adds that the output file was not written.
    std::string note = std::string(NothingChangedNote) + " Файл " + o.Out + " не записан.";
    return OnLoaderSession(o, PlainImage, note, [&](TLoaderLink&, TTerminalLoaderView& view, TLoaderSession& session) {
        return DumpBlock(o, view, session);
    });
}

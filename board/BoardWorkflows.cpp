/*
 * Runs the board workflows: programming the firmware and optional fonts, a RAM write and read-back
 * test, starting the board's program, and reading the configuration record. Each workflow opens
 * the board through the link, reports through the user dialogue, closes the port and returns an
 * outcome. ProgramBoard checks the firmware and prepares the fonts file, then hands off to
 * ProgramPreparedBoard. That function connects, gates the loader version and prepares the board,
 * then calls ProgramAll, which records the step it reached so a lost link can be explained by
 * LeftNoteAt. TJobProgress turns the separate phases of one job into a single gauge that also
 * carries the job's total bytes and the phase number.
 */
#include "board/BoardWorkflows.h"

#include "board/BoardLink.h"
#include "firmware/Firmware.h"
#include "fonts/FontFile.h"
#include "serial/PortNotes.h"
#include "util/TextFormat.h"

#include <vector>

namespace {
// The image size is converted once so every link call and byte count here uses int32_t.
constexpr int32_t FirmwareLength = static_cast<int32_t>(FirmwareImageSize);
constexpr int32_t RamSize = 32768;
constexpr int32_t RamBlocks = RamSize / BlockSize;

// The acknowledged exchanges of a programming run: every block written and verified, the
// preparation and the font table.
int32_t ProgrammingExchanges(const TFontSet& fonts, bool includeFonts)
{
    // Ceiling division, so a partial last block still counts as one exchange; for example, with a
    // BlockSize of 32 a length of 100 gives (100+31)/32 = 4.
    auto blocks = [](int32_t length) { return (length + BlockSize - 1) / BlockSize; };
    // Each firmware block is counted twice (write pass and verify pass), plus 1 for preparation;
    // fonts add their own two passes plus 2 for the font table's write and verify, matching the
    // order of calls in ProgramAll.
    return 2 * blocks(FirmwareLength) + 1 + (includeFonts ? 2 * blocks(fonts.FontSize) + 2 : 0);
}

// A job's phases of known sizes: each phase's progress carries the whole job's bytes and which
// phase it is, so the time left covers the phases still to come. Empty phases are not counted.
class TJobProgress {
public:
    // Sums every phase into the job total and counts only phases with bytes, so sizes {F, F, 0, 0}
    // make a job of 2 phases.
    TJobProgress(TUserDialogue& ui, std::vector<int64_t> sizes) : ui_(ui), sizes_(std::move(sizes))
    {
        for (int64_t size : sizes_) {
            total_ += size;
            phases_ += size > 0;
        }
    }

    // The offset is the sum of the earlier phases' sizes, and the phase number is 1 plus the
    // earlier non-empty phases; for example, Phase(1) of {F, F, 0, 0} gives before = F and number
    // = 2. index must not exceed the number of sizes.
    ProgressFn Phase(size_t index)
    {
        int64_t before = 0;
        int32_t number = 1;
        for (size_t i = 0; i < index; ++i) {
            before += sizes_[i];
            number += sizes_[i] > 0;
        }
        // Captures this, so the returned function must not be called after the TJobProgress is
        // gone; in ProgramAll the job outlives every call that uses it.
        return [this, before, number](const TProgress& p) {
            // Carries the phase's own percent, done and total, then the job-wide done and total,
            // this phase's number and the phase count.
            ui_.ShowTransfer({p.Percent, p.Done, p.Total, before + p.Done, total_, number, phases_});
        };
    }

private:
    TUserDialogue& ui_;
    std::vector<int64_t> sizes_;
    int64_t total_ = 0;
    int32_t phases_ = 0;
};

// How far a programming run got: what a failure leaves on the board follows from it.
enum class TProgrammingStep { Preparation, Program, Verify, Fonts };

// Firmware, then its verification, then the fonts and the font table; stops at the first failure.
TLinkResult ProgramAll(TBoardLink& link, const TFirmware& firmware, TUserDialogue& ui, TFontSet& fonts,
                       bool includeFonts, TLinkResult result, TProgrammingStep& step)
{
    // The phases are firmware write, firmware verify, fonts write and fonts verify; the font
    // phases are 0 when fonts are left out, so they add no bytes and no phase number.
    TJobProgress job(
        ui, {FirmwareLength, FirmwareLength, includeFonts ? fonts.FontSize : 0, includeFonts ? fonts.FontSize : 0});
    const auto& image = firmware.Image;
    ui.SetStatus("Программирование");
    // A failure from the version gate or preparation comes back unchanged, with step still
    // Preparation.
    if (result != TLinkResult::Ok) return result;
    // The step is advanced before each call, so a Lost result is reported against the work that
    // was in progress.
    step = TProgrammingStep::Program;
    result = link.ProgramImage(image, FirmwareLength, false, job.Phase(0));
    if (result == TLinkResult::Ok) {
        step = TProgrammingStep::Verify;
        ui.SetStatus("Сверка");
        result = link.ProgramImage(image, FirmwareLength, true, job.Phase(1));
    }
    // Without fonts the run ends after verification, and any earlier failure ends it here as well.
    if (!includeFonts || result != TLinkResult::Ok) return result;
    step = TProgrammingStep::Fonts;
    ui.SetStatus("Запись шрифтов");
    // ProgramData takes the progress function before the verify flag, the reverse of ProgramImage.
    result = link.ProgramData(fonts.FontBuffer, fonts.FontSize, fonts.FontBase, job.Phase(2), false);
    if (result == TLinkResult::Ok) {
        ui.SetStatus("Сверка шрифтов");
        result = link.ProgramData(fonts.FontBuffer, fonts.FontSize, fonts.FontBase, job.Phase(3), true);
    }
    if (result == TLinkResult::Ok) {
        // The table is built only after the font data has been written and verified; it is then
        // written and verified like the data, and a failure there still counts as step Fonts.
        BuildFontTable(fonts);
        result = link.WriteFontTable(fonts.FontTable.data(), false, 0);
    }
    if (result == TLinkResult::Ok) result = link.WriteFontTable(fonts.FontTable.data(), true, 0);
    return result;
}

// What an interrupted programming leaves on the board, where the run does not know how far the
// board got (its preparation, a stop from outside).
constexpr const char* ProgrammingLeftNote =
    "Если запись программы уже началась, табло осталось без рабочей программы: повторите запись программы.";

// What a lost link left on the board, from the step the run had reached.
std::string LeftNoteAt(TProgrammingStep step)
{
    // Each enumerator has its own note; the return after the switch covers a value outside the
    // enum.
    switch (step) {
    case TProgrammingStep::Preparation: return ProgrammingLeftNote;   // the board may have begun erasing
    case TProgrammingStep::Program: return "Табло осталось без рабочей программы: повторите запись программы.";
    case TProgrammingStep::Verify: return "Программа записана, но не сверена до конца: повторите запись программы.";
    case TProgrammingStep::Fonts:
        return "Программа записана и сверена, шрифты записаны не до конца: повторите запись программы со шрифтами.";
    }
    return ProgrammingLeftNote;
}

// Lost and Bad are the two failures reported here; every other result reaches the completion
// message and Done.
TOutcome ReportProgramming(TBoardLink& link, TUserDialogue& ui, TLinkResult result, TProgrammingStep step)
{
    if (result == TLinkResult::Lost) {
        ui.SetStatus("Нет соединения");
        ui.ShowMessage(
            {TMessageId::ConnectionLost, "Сверка!", "Соединение потеряно!\n" + LeftNoteAt(step), TBoxKind::Error});
        // Called after the message, so a vanished port is explained after the loss itself.
        link.SayIfPortGone(ui);
        return TOutcome::LinkLost;
    }
    if (result == TLinkResult::Bad) {
        ui.SetStatus("Ошибка");
        ui.ShowMessage({TMessageId::ProgrammingFailed, "Сверка!",
                        "Программирование было выполнено с ошибками!\n"
                        "Повторите запись программы; если ошибка повторится, память табло неисправна.",
                        TBoxKind::Error});
        return TOutcome::BoardBad;
    }
    ui.SetStatus("OK");
    ui.ShowMessage({TMessageId::ProgrammingDone, "Информация!", "Программирование завершено!", TBoxKind::Information});
    return TOutcome::Done;
}

// Runs the connection sequence; Done when connected, else why the workflow stops.
TOutcome Connect(TBoardLink& link, TUserDialogue& ui, bool& versionRead)
{
    // OpenConnection also sets versionRead; any result other than Connected or PortFailed becomes
    // LinkLost.
    switch (link.OpenConnection(ui, versionRead)) {
    case TConnect::Connected: return TOutcome::Done;
    case TConnect::PortFailed: return TOutcome::PortFailed;
    default: return TOutcome::LinkLost;
    }
}

// One pass over the RAM's 1024 blocks with the gauge moved after each; false at the first failure.
// `phase`: 1 writing, 2 reading back.
template <typename BlockFn> bool RamPass(TUserDialogue& ui, const char* status, int32_t phase, BlockFn block)
{
    // The busy flag is cleared after the loop on both success and failure.
    ui.SetBusy(true);
    ui.SetStatus(status);
    bool ok = true;
    // The `&& ok` test stops the pass right after the first block that fails.
    for (int32_t i = 0; i < RamBlocks && ok; ++i) {
        ok = block(i * BlockSize);
        // On the job gauge the second pass is offset by RamSize, so the overall count runs up to 2
        // * RamSize; for example, the first block read back shows RamSize + BlockSize of 2 *
        // RamSize.
        int64_t done = int64_t{BlockSize} * (i + 1);
        // A failed block does not move the gauge.
        if (ok)
            ui.MoveTransfer({PercentHalfEven(i + 1, RamBlocks), done, RamSize, (phase - 1) * RamSize + done,
                             2 * RamSize, phase, 2});
    }
    ui.SetBusy(false);
    return ok;
}
}   // namespace

// Fonts are prepared from the file only when they are included; then the programming proper
// starts.
TOutcome ProgramBoard(TBoardLink& link, const TFirmware& firmware, TUserDialogue& ui, TFontSet& fonts,
                      bool includeFonts, const std::string& fontFile)
{
    if (!link.FirmwareAllowed(firmware)) {
        ui.ShowMessage({TMessageId::PlaceholderRefused, "Запись программы!", PlaceholderRefusalText, TBoxKind::Error});
        return TOutcome::Refused;
    }
    // When fonts are left out the condition is nullopt, so the fonts file is never read.
    if (TMaybeProblem refused = includeFonts ? PrepareFonts(fonts, fontFile) : std::nullopt) {
        ui.ShowMessage(FontsRefusedMessage(*refused));
        return TOutcome::FileRefused;
    }
    return ProgramPreparedBoard(link, firmware, ui, fonts, includeFonts);
}

// Repeats the firmware check, so a caller that enters here with fonts already prepared gets the
// same refusal.
TOutcome ProgramPreparedBoard(TBoardLink& link, const TFirmware& firmware, TUserDialogue& ui, TFontSet& fonts,
                              bool includeFonts)
{
    if (!link.FirmwareAllowed(firmware)) {
        ui.ShowMessage({TMessageId::PlaceholderRefused, "Запись программы!", PlaceholderRefusalText, TBoxKind::Error});
        return TOutcome::Refused;
    }
    bool versionRead = false;
    if (TOutcome connected = Connect(link, ui, versionRead); connected != TOutcome::Done) return connected;
    // The exchange count from ProgrammingExchanges decides whether the slow-adapter note is shown.
    link.SayIfSlowAdapter(ProgrammingExchanges(fonts, includeFonts), ui);
    // The version gate runs only when the connection read a loader version; otherwise the run goes
    // ahead as Ok.
    TLinkResult result = versionRead ? link.LoaderVersionGate(firmware) : TLinkResult::Ok;
    // Preparation runs only after the gate passes; either failure passes through ProgramAll
    // unchanged.
    if (result == TLinkResult::Ok) result = link.PrepareProgramming();
    TProgrammingStep step = TProgrammingStep::Preparation;
    result = ProgramAll(link, firmware, ui, fonts, includeFonts, result, step);
    // The port is closed before the report, on every path after a successful connection.
    link.CloseBoardPort();
    return ReportProgramming(link, ui, result, step);
}

TOutcome TestBoardRam(TBoardLink& link, TUserDialogue& ui, int32_t& errors)
{
    // Cleared first, so the caller sees 0 when the connection fails.
    errors = 0;
    bool versionRead = false;
    if (TOutcome connected = Connect(link, ui, versionRead); connected != TOutcome::Done) return connected;
    // Every block is exchanged twice, once written and once read back.
    link.SayIfSlowAdapter(2 * RamBlocks, ui);
    std::vector<uint8_t> pattern(RamSize), readBack(RamSize);
    link.FillRandom(pattern);
    // Short-circuit evaluation means the read-back pass runs only if every block was written.
    bool ok = RamPass(ui, "Запись RAM", 1, [&](int32_t a) { return link.WriteRamBlock(&pattern[a], a); }) &&
              RamPass(ui, "Чтение RAM", 2, [&](int32_t a) { return link.ReadRamBlock(&readBack[a], a); });
    // Stays LinkLost when either pass fails.
    TOutcome outcome = TOutcome::LinkLost;
    if (ok) {
        // Counts differing bytes, not bits.
        for (int32_t i = 0; i < RamSize; ++i) errors += pattern[i] != readBack[i];
        ui.ShowMessage(
            {TMessageId::RamResult, "Проверка RAM!", "Ошибок: " + std::to_string(errors), TBoxKind::Information});
        ui.SetStatus("RAM, ошибок: " + std::to_string(errors));
        outcome = errors == 0 ? TOutcome::Done : TOutcome::BoardBad;
    } else {
        ui.SetStatus("Нет соединения");
        ui.ShowMessage({TMessageId::ConnectionLost, "Проверка RAM!", "Соединение потеряно!", TBoxKind::Error});
        link.SayIfPortGone(ui);
    }
    link.CloseBoardPort();
    return outcome;
}

// Whether the port opened is judged from LastFailure; a StartBoard that returns false still yields
// Done, only without the message.
TOutcome StartBoardProgram(TBoardLink& link, TUserDialogue& ui, bool showErrors)
{
    link.OpenBoardPort(showErrors, ui);
    bool opened = !link.LastFailure();
    // Without a word the user cannot tell a start from a click that did nothing.
    if (opened && link.StartBoard())
        ui.ShowMessage({TMessageId::BoardStarted, "Запуск табло", "Табло запущено", TBoxKind::Information});
    link.CloseBoardPort();
    return opened ? TOutcome::Done : TOutcome::PortFailed;
}

TOutcome ReadBoardConfiguration(TBoardLink& link, TUserDialogue& ui, std::array<uint8_t, 256>& record)
{
    link.OpenBoardPort(true, ui);
    if (link.LastFailure()) {
        link.CloseBoardPort();
        return TOutcome::PortFailed;
    }
    // A failed connection ends the workflow as LinkLost once ConnectBoardOrReport has reported it.
    if (!link.ConnectBoardOrReport(ui)) return TOutcome::LinkLost;
    // Cleared so that no bytes from an earlier use remain in the record.
    record.fill(0);
    for (int32_t i = 0; i < 8; ++i) {
        uint8_t block[32];
        if (!link.ReadConfigBlock(block, 31, i)) {
            link.CloseBoardPort();
            ui.SetStatus("Нет соединения");
            ui.ShowMessage(
                {TMessageId::ConnectionLost, "Чтение конфигурации!", "Соединение потеряно!", TBoxKind::Error});
            link.SayIfPortGone(ui);
            return TOutcome::LinkLost;
        }
        // Blocks 0 to 6 fill 32 bytes each from offset 1 + 32 * i; block 7 lands at 225 and copies
        // 31 bytes, ending exactly at 256.
        std::copy_n(block, i < 7 ? 32 : 31, record.begin() + 1 + 32 * i);
    }
    // The leading 255 is set only after all eight blocks were read.
    record[0] = 255;
    link.CloseBoardPort();
    return TOutcome::Done;
}

std::string StoppedBoardWorkNote(TBoardWork work)
{
    // Configuration and any value outside the enum fall through to the final note.
    switch (work) {
    case TBoardWork::Program: return ProgrammingLeftNote;
    case TBoardWork::RamTest: return "Проверка RAM не закончена; программа в табло не изменена.";
    case TBoardWork::Start: return "Табло могло не запуститься: запустите его ещё раз.";
    case TBoardWork::Configuration: break;
    }
    return "Чтение конфигурации не закончено; в табло ничего не изменено.";
}

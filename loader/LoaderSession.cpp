/*
 * Runs the loader's operations over a TLoaderLink and reports each step to a TLoaderView.
 * RefreshAll reads the handshake, directory, block headers and clock, and redraws list, status and
 * buttons on every path. Erase, EraseAll, Write and ReadBlock need CanChangeBlocks, which is Ready
 * together with blocksRead_, and only a full header read sets blocksRead_. They keep Blocks
 * current in memory instead of reading the headers again. Failures go through LoseLink, which
 * clears Ready.
 */
#include "loader/LoaderSession.h"

#include "loader/BlockImage.h"
#include "loader/LoaderLink.h"
#include "serial/Clock.h"
#include "serial/PortNotes.h"
#include "util/TextFormat.h"

#include <new>

namespace {
constexpr int32_t ClockPause = 200;   // ms around setting the clock, so that the read sees the new time

bool IndexValid(int32_t index) { return index >= 0 && index < BlockCount; }

std::string BlockNumber(int32_t index) { return std::to_string(index + 1); }

bool Ask(TUserDialogue& ui, TMessageId id, const std::string& text, TBoxKind box)
{
    return ui.ShowMessage({id, "Внимание!", text, box}) == TAnswer::Yes;
}

void ShowError(TUserDialogue& ui, TMessageId id, const std::string& text)
{
    ui.ShowMessage({id, "Ошибка!", text, TBoxKind::Error});
}

// Asked with No as the default answer; Erase and EraseBeforeWrite both use this one question.
bool AskErase(TUserDialogue& ui, int32_t index)
{
    return Ask(ui, TMessageId::EraseQuestion, "Стереть блок №" + BlockNumber(index) + "?", TBoxKind::AskDefaultNo);
}

std::string FormatQuestion(const TProblem& check) { return check.Reason() + " Отформатировать загрузчик?"; }
}   // namespace

std::string ClockText(const TSystemTime& time)
{
    return FormatDate({time.Day, time.Month, time.Year}) + " " +
           FormatTime({time.Hour, time.Minute, time.Second}, false, false);
}

// With AfterFirstRefresh, progressShown_ stays false until the end of RefreshAll sets it, so only
// the first refresh leaves the gauge still. The destructor hands the link nullptr, so waits reach
// the view only while the session lives.
TLoaderSession::TLoaderSession(TLoaderLink& link, TLoaderView& view, TBlockImage& image, TProgressShown progress)
    : link_(link), view_(view), image_(image), progressShown_(progress == TProgressShown::FromStart)
{
    link_.SayWaitsTo(&view_);
}

TLoaderSession::~TLoaderSession() { link_.SayWaitsTo(nullptr); }

TOutcome TLoaderSession::RefreshAll()
{
    view_.SetClock(NoClockText);
    TOutcome read = TOutcome::LinkLost;
    try {
        read = ReadLoaderState();
    } catch (const std::bad_alloc&) {
        // Said as itself; the window stays usable and Ready keeps the value the reading had reached.
        view_.ShowMessage(OutOfMemoryMessage());
        read = TOutcome::Refused;
    }
    // The clock is read only while Ready holds; a failed clock read clears it, so CanChangeBlocks
    // turns false even with the blocks read.
    if (Ready) {
        Ready = ShowClock();
        if (!Ready) ShowLinkError();
    }
    // Redrawn on every path, so after a failure the rows read "Нет данных" and the changing
    // buttons go off.
    view_.FillBlockList();
    ShowStatus();
    view_.UpdateButtons();
    progressShown_ = true;
    if (Ready) return TOutcome::Done;
    // When not ready, Declined and Refused pass through as they came and anything else is
    // LinkLost. A format offer answered No leaves Ready false and read Declined, so the result is
    // Declined.
    return read == TOutcome::Declined || read == TOutcome::Refused ? read : TOutcome::LinkLost;
}

TOutcome TLoaderSession::ReadLoaderState()
{
    blocksRead_ = false;
    Ready = link_.ConnectLoader(ConnectAttempts);
    if (!Ready) {
        // Only when SayIfPortGone returns false is the silent-loader advice shown.
        if (!link_.SayIfPortGone(view_)) SayLoaderSilent();
        return TOutcome::LinkLost;
    }
    view_.SetStatus("Чтение");
    ShowProgress({0, 0, 0});
    // Ready is dropped again after a good handshake, so a directory failure or a declined format
    // leaves the session not ready; only a complete header read sets it back.
    Ready = false;
    if (TOutcome directory = ReadDirectoryOrFormat(); directory != TOutcome::Done) return directory;
    Ready = ReadBlockHeaders(link_, Blocks, Directory, [this](const TProgress& p) { ShowProgress(p); });
    if (!Ready) {
        ShowLinkError();
        return TOutcome::LinkLost;
    }
    blocksRead_ = true;
    ShowProgress({100, 0, 0});
    return TOutcome::Done;
}

// Reads the directory into Directory; a store that is not valid is formatted when the user
// agrees. Done when Directory holds a valid copy; Declined when the user did not agree.
TOutcome TLoaderSession::ReadDirectoryOrFormat()
{
    TMaybeProblem check;
    LoaderDirectory reference;
    // reference is read with Directory only to judge blankness below; a failed read is told here
    // as a link error.
    if (!ReadDirectory(link_, check, &Directory, &reference)) {
        ShowLinkError();
        return TOutcome::LinkLost;
    }
    if (!check) return TOutcome::Done;
    // The view hears why before the question, and the store counts as blank only when both
    // Directory and reference read blank.
    view_.StoreNotValid(*check, DirectoryBlank(Directory) && DirectoryBlank(reference));
    if (view_.ShowMessage({TMessageId::FormatOffer, "Ошибка!", FormatQuestion(*check), TBoxKind::AskDefaultNo}) !=
        TAnswer::Yes)
        return TOutcome::Declined;
    // After formatting the directory is read again without a reference; if it is still not valid
    // the result is LinkLost.
    if (!FormatLoader(link_) || !ReadDirectory(link_, check, &Directory)) {
        ShowLinkError();
        return TOutcome::LinkLost;
    }
    return check ? TOutcome::LinkLost : TOutcome::Done;
}

bool TLoaderSession::ShowClock()
{
    TSystemTime time;
    if (!link_.ReadLoaderClock(time)) return false;
    LastClock = time;
    view_.SetClock(ClockText(time));
    return true;
}

TOutcome TLoaderSession::Erase(int32_t index)
{
    // All local checks and the question come before the handshake, so Refused and Declined send
    // nothing to the loader.
    if (!CanChangeBlocks() || !IndexValid(index)) return TOutcome::Refused;
    if (Blocks[index].IsEmpty()) {
        ShowError(view_, TMessageId::BlockAlreadyEmpty, "Блок №" + BlockNumber(index) + " уже пуст!");
        return TOutcome::Refused;
    }
    if (!AskErase(view_, index)) return TOutcome::Declined;
    if (!link_.ConnectLoader(ConnectAttempts)) return HandshakeFailed();
    if (!EraseBlock(link_, index, Directory)) return EraseFailed(index);
    Blocks[index].Empty = 1;
    view_.FillBlockList();
    return TOutcome::Done;
}

TOutcome TLoaderSession::EraseAll()
{
    if (!CanChangeBlocks()) return TOutcome::Refused;
    if (!Ask(view_, TMessageId::EraseAllQuestion, "Стереть все блоки?", TBoxKind::AskDefaultNo))
        return TOutcome::Declined;
    if (!link_.ConnectLoader(ConnectAttempts)) return HandshakeFailed();
    view_.SetStatus("Стирание");
    // Blocks go in index order and the loop stops at the first failure. The gauge gets the share
    // done: with BlockCount 8, after the fourth block it shows 50.
    for (int32_t index = 0; index < BlockCount; ++index) {
        if (!EraseBlock(link_, index, Directory)) {
            view_.SetStatus("Ошибка");
            ShowError(view_, TMessageId::EraseFailed, "Не удалось стереть блок №" + BlockNumber(index) + "!");
            link_.SayIfPortGone(view_);
            LoseLink();
            return TOutcome::LinkLost;
        }
        Blocks[index].Empty = 1;
        ShowProgress({PercentHalfEven(index + 1, BlockCount), 0, 0});
    }
    view_.FillBlockList();
    ShowStatus();
    return TOutcome::Done;
}

TOutcome TLoaderSession::Write(int32_t index, std::string_view name)
{
    if (!CanChangeBlocks()) return TOutcome::Refused;
    if (!link_.ConnectLoader(ConnectAttempts)) return HandshakeFailed();
    if (!IndexValid(index)) return TOutcome::Refused;
    // An empty block gets a write question with Yes as the default; a block holding data gets only
    // the erase question in EraseBeforeWrite and is erased first.
    if (Blocks[index].IsEmpty()) {
        if (!Ask(view_, TMessageId::WriteQuestion, "Записать данные в блок №" + BlockNumber(index) + "?",
                 TBoxKind::AskDefaultYes))
            return TOutcome::Declined;
    } else if (TOutcome erased = EraseBeforeWrite(index); erased != TOutcome::Done) {
        return erased;
    }
    view_.SetStatus("Запись");
    // The trimmed name is set in the caller's image before the write.
    SetImageName(image_, TrimBlanks(name));
    if (!WriteBlock(link_, image_, index, Directory, [this](const TProgress& p) { ShowProgress(p); })) {
        link_.ConnectLoader(ConnectAttempts);
        LoseLink();
        ShowError(view_, TMessageId::WriteFailed, "Не удалось записать блок №" + BlockNumber(index) + "!");
        link_.SayIfPortGone(view_);
        return TOutcome::LinkLost;
    }
    // The header comes from the written image, so the list shows the new name and size without
    // reading the loader.
    Blocks[index].Header = HeaderOf(image_);
    Blocks[index].Empty = 0;
    view_.FillBlockList();
    ShowStatus();
    view_.UpdateButtons();
    link_.ConnectLoader(ConnectAttempts);
    return TOutcome::Done;
}

// A block that holds data is erased, after one question, before it is written.
TOutcome TLoaderSession::EraseBeforeWrite(int32_t index)
{
    if (!AskErase(view_, index)) return TOutcome::Declined;
    if (!EraseBlock(link_, index, Directory)) return EraseFailed(index);
    Blocks[index].Empty = 1;
    return TOutcome::Done;
}

TOutcome TLoaderSession::EraseFailed(int32_t index)
{
    LoseLink();
    ShowError(view_, TMessageId::EraseFailed, "Не удалось стереть блок №" + BlockNumber(index) + "!");
    link_.SayIfPortGone(view_);
    return TOutcome::LinkLost;
}

TOutcome TLoaderSession::Format()
{
    if (!Ask(view_, TMessageId::FormatQuestion,
             "При форматировании будет потеряна вся информация в загрузчике! Продолжить?", TBoxKind::AskDefaultNo))
        return TOutcome::Declined;
    Ready = link_.ConnectLoader(ConnectAttempts);
    bool formatted = false;
    if (Ready) {
        // Whatever happens now, the directory kept from the last refresh may no longer be the loader's.
        blocksRead_ = false;
        formatted = FormatLoader(link_);
    }
    // answered keeps the handshake result because Ready is forced false either way; on success
    // RefreshAll decides Ready anew from a fresh read.
    bool answered = Ready;
    Ready = false;
    if (formatted) return RefreshAll();
    ShowStatus();
    view_.UpdateButtons();
    ShowLinkError();
    // The link error is shown for either failure, and the silent-loader advice only when the
    // handshake went unanswered.
    if (!answered) SayLoaderSilent();
    return TOutcome::LinkLost;
}

bool TLoaderSession::SyncClock()
{
    Ready = link_.ConnectLoader(ConnectAttempts);
    link_.Pause(ClockPause);
    bool set = false;
    if (Ready) {
        // Ready follows the handshake and the clock read alone, as the window shows it; whether
        // the loader took the time is the caller's to report.
        set = link_.SyncLoaderClock();
        link_.Pause(ClockPause);
        Ready = ShowClock();
    } else if (!link_.SayIfPortGone(view_)) {
        SayLoaderSilent();
    }
    ShowStatus();
    view_.UpdateButtons();
    return set && Ready;
}

TOutcome TLoaderSession::ReadBlock(int32_t index, TBlockImage& out)
{
    if (!CanChangeBlocks() || !IndexValid(index)) return TOutcome::Refused;
    if (Blocks[index].IsEmpty()) return TOutcome::NothingStored;
    bool answered = link_.ConnectLoader(ConnectAttempts);
    // The read uses the header and slot from the directory of the last refresh.
    if (!answered || !ReadBlockImage(link_, Blocks[index].Header, Directory.BlockSlot(index), out)) {
        ShowError(view_, TMessageId::LoaderLinkError, "Ошибка соединения с загрузчиком");
        link_.SayIfPortGone(view_);
        if (!answered) SayLoaderSilent();
        return TOutcome::LinkLost;
    }
    return TOutcome::Done;
}

std::array<std::string, 3> TLoaderSession::BlockRowTexts(int32_t row) const
{
    // row is one-based; a row outside 1 to BlockCount keeps only its number, e.g. row 0 gives
    // {"0", "", ""}.
    std::array<std::string, 3> cells{std::to_string(row), "", ""};
    if (!IndexValid(row - 1)) return cells;
    const BlockInfo& info = Blocks[static_cast<size_t>(row - 1)];
    // Before a refresh has read the store, every row says "Нет данных" whatever Blocks holds.
    if (!CanChangeBlocks()) {
        cells[1] = "Нет данных";
    } else if (info.IsEmpty()) {
        cells[1] = "<ПУСТО>";
    } else {
        cells[1] = info.Header.Name();
        cells[2] = std::to_string(info.Header.DataSize());
    }
    return cells;
}

std::string TLoaderSession::DataSizeText() const { return ::DataSizeText(image_); }

void TLoaderSession::ShowStatus() { view_.SetStatus(Ready ? "OK" : "Ошибка"); }

void TLoaderSession::ShowLinkError()
{
    view_.ShowMessage(
        {TMessageId::LoaderLinkError, "Ошибка!", "Ошибка соединения с загрузчиком", TBoxKind::AskDefaultNo});
    link_.SayIfPortGone(view_);
}

void TLoaderSession::ShowProgress(const TProgress& progress)
{
    if (progressShown_) view_.ShowTransfer(progress);
}

void TLoaderSession::SayLoaderSilent()
{
    if (link_.Halted()) return;
    view_.ShowMessage({TMessageId::LoaderSilent, "Ошибка!",
                       "Загрузчик не отвечает: проверьте, что табло включено, кабель подключён и выбран порт " +
                           link_.PortName() + ".",
                       TBoxKind::Error});
}

// Before erase, erase all or write: the loader did not answer.
TOutcome TLoaderSession::HandshakeFailed()
{
    // LoseLink runs first, so status and buttons show the loss before the messages.
    LoseLink();
    ShowLinkError();
    SayLoaderSilent();
    return TOutcome::LinkLost;
}

// After a failed block operation: not ready, and the window shows it.
void TLoaderSession::LoseLink()
{
    Ready = false;
    ShowStatus();
    view_.UpdateButtons();
}

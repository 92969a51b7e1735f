#include "station/StationJob.h"

#include "board/BoardLink.h"
#include "board/BoardWorkflows.h"
#include "firmware/Firmware.h"
#include "fonts/FontFile.h"
#include "loader/BlockImage.h"
#include "loader/ForwardingLoaderView.h"
#include "loader/LoaderImageWorkflow.h"
#include "loader/LoaderLink.h"
#include "loader/LoaderSessionRun.h"
#include "station/JobLock.h"
#include "station/UntilHaltedDialogue.h"
#include "util/Sha256.h"

#include <filesystem>

namespace {
// The loader session's window for one board of the station: the slot's dialogue, and answers from
// the job: the block is stored (written, or erased and written), the store formatted as
// FormatLoader says. The slot hears each question with the station's answer, never as if it
// waited for the operator; what went wrong is kept for the board's record.
class TJobLoaderView : public TForwardingLoaderView {
public:
    TJobLoaderView(TUserDialogue& ui, TLoaderFormatting format) : TForwardingLoaderView(ui), format_(format) {}
    TAnswer ShowMessage(const TMessage& message) override
    {
        // A loader that never answered is said in the station's own words (TLoaderTrouble::Silent).
        if (message.Id == TMessageId::LoaderSilent) return TAnswer::Ok;
        heard_ = true;
        if (message.Kind() != TMessageKind::Question) {
            if (message.Kind() == TMessageKind::Error && trouble_ == TLoaderTrouble::None)
                trouble_ = message.Id == TMessageId::WriteFailed ? TLoaderTrouble::WriteFailed : TLoaderTrouble::Other;
            return Target().ShowMessage(message);
        }
        bool yes = Answer(message.Id);
        TMessage shown = message;
        shown.Text += yes ? "\nСтанция ответила «Да»." : "\nСтанция ответила «Нет»" + WhyNo(message.Id) + ".";
        if (!yes && message.Id == TMessageId::FormatOffer && trouble_ == TLoaderTrouble::None)
            trouble_ = blank_     ? TLoaderTrouble::Blank
                       : damaged_ ? TLoaderTrouble::Damaged
                                  : TLoaderTrouble::Unformatted;
        Target().ShowMessage(shown);
        return yes ? TAnswer::Yes : TAnswer::No;
    }
    void StoreNotValid(const TProblem& check, bool blank) override
    {
        damaged_ = check.Kind() == TProblemKind::Damaged;
        blank_ = blank && !damaged_;
    }
    // A slot has no clock line.
    void SetClock(const std::string&) override {}

    // Why the session ended with `outcome` (not Done): a loader that said nothing at all did not
    // answer its handshake.
    TLoaderTrouble Trouble(TOutcome outcome) const
    {
        if (trouble_ != TLoaderTrouble::None) return trouble_;
        return outcome == TOutcome::LinkLost && !heard_ ? TLoaderTrouble::Silent : TLoaderTrouble::Other;
    }

private:
    bool Answer(TMessageId id) const
    {
        if (id == TMessageId::WriteQuestion || id == TMessageId::EraseQuestion) return true;
        if (id != TMessageId::FormatOffer) return false;
        return format_ == TLoaderFormatting::Any || (format_ == TLoaderFormatting::Blank && blank_);
    }
    std::string WhyNo(TMessageId id) const
    {
        if (id != TMessageId::FormatOffer) return {};
        if (format_ == TLoaderFormatting::Never) return ": в файле станции FormatLoader=no";
        return ": без FormatLoader=yes станция форматирует только чистый загрузчик";
    }

    TLoaderFormatting format_;
    bool blank_ = false;
    bool damaged_ = false;
    bool heard_ = false;
    TLoaderTrouble trouble_ = TLoaderTrouble::None;
};

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}   // namespace

struct TStationJob::TImpl {
    TJobEntry Entry;
    TFirmware Firmware;
    TFontSet Fonts;
    TBlockImage Image{};
    std::string FirmwareSha256;
    std::string FirmwareFileSha256;
    std::string FontsSha256;

    void StoreBlock(const std::string& device, TUserDialogue& ui, const TJobStops& stops, const PacketTrace& trace,
                    TJobRun& run) const;
};

TStationJob::TStationJob() : impl_(std::make_unique<TImpl>()) {}
TStationJob::~TStationJob() = default;

TMaybeProblem TStationJob::Load(const TJobEntry& entry)
{
    TImpl& job = *impl_;
    job.Entry = entry;
    if (TMaybeProblem problem = ChooseFirmware(entry.Firmware, job.Firmware)) return problem;
    job.FirmwareSha256 = Sha256Hex(job.Firmware.Image);
    job.FirmwareFileSha256 = ::FirmwareFileSha256(job.Firmware);
    if (!entry.Fonts.empty()) {
        // The hash is of the file as it was read for the fonts every board gets.
        std::vector<uint8_t> bytes;
        if (TMaybeProblem refused = PrepareFonts(job.Fonts, entry.Fonts, &bytes))
            return TProblem(refused->Kind(), FontsRefusedMessage(*refused).Text);
        job.FontsSha256 = Sha256Hex(bytes);
    }
    if (TMaybeProblem differs = CheckJobPins(entry, job.FirmwareFileSha256, job.FontsSha256)) return differs;
    if (entry.LoaderBlock > 0) {
        TFontSet fonts = job.Fonts;
        if (!BuildBlockImage(fonts, job.Image, job.Firmware))
            return TProblem(TProblemKind::NoRoom,
                            "шрифты " + entry.Fonts + " не помещаются в блок загрузчика вместе с прошивкой");
    }
    return std::nullopt;
}

const TJobEntry& TStationJob::Entry() const { return impl_->Entry; }
const TFirmware& TStationJob::Firmware() const { return impl_->Firmware; }
const std::string& TStationJob::FirmwareSha256() const { return impl_->FirmwareSha256; }
const std::string& TStationJob::FirmwareFileSha256() const { return impl_->FirmwareFileSha256; }
const std::string& TStationJob::FontsSha256() const { return impl_->FontsSha256; }

std::string TStationJob::FirmwareName() const
{
    return impl_->Entry.Firmware.empty() ? FirmwareDescription(impl_->Firmware) : FileName(impl_->Entry.Firmware);
}

TJobRun TStationJob::Run(const std::string& device, TUserDialogue& ui, const TJobStops& stops, const PacketTrace& trace,
                         std::function<bool(const TProblem&)> openRetry) const
{
    TJobRun run;
    {
        TBoardLink link(device, trace);
        link.SetStopRequest(stops.Board, stops.Shift);
        link.SetOpenRetry(std::move(openRetry));
        TUntilHaltedDialogue board(ui, [&] { return stops.Raised() || link.PortGone(); });
        // The workflow leaves its relocated table in the set it is given: each board takes a copy.
        auto fonts = std::make_unique<TFontSet>(impl_->Fonts);
        run.Outcome = ProgramPreparedBoard(link, impl_->Firmware, board, *fonts, !impl_->Entry.Fonts.empty());
        run.PortGone = link.PortGone();
    }
    if (run.Outcome != TOutcome::Done || impl_->Entry.LoaderBlock == 0) return run;
    run.Part = TJobPart::LoaderBlock;
    impl_->StoreBlock(device, ui, stops, trace, run);
    return run;
}

void TStationJob::TImpl::StoreBlock(const std::string& device, TUserDialogue& ui, const TJobStops& stops,
                                    const PacketTrace& trace, TJobRun& run) const
{
    TLoaderLink link(device, trace);
    link.SetStopRequest(stops.Board, stops.Shift);
    TUntilHaltedDialogue loader(ui, [&] { return stops.Raised() || link.PortGone(); });
    // The step while the loader is reached (or does not answer), not the programming's last word.
    loader.SetStatus("Подключение к загрузчику");
    TJobLoaderView view(loader, Entry.FormatLoader);
    if (!FirmwareAllowedInLoader(link, Firmware, view)) {
        run.Outcome = TOutcome::Refused;
    } else {
        auto image = std::make_unique<TBlockImage>(Image);
        run.Outcome = RunLoaderSession(link, view, *image, [this](TLoaderSession& session) {
            return session.Write(Entry.LoaderBlock - 1, Entry.LoaderName);
        });
    }
    run.PortGone = link.PortGone();
    if (run.Outcome != TOutcome::Done) run.Trouble = view.Trouble(run.Outcome);
}

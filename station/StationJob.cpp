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
#include "util/Sha256.h"

#include <filesystem>

namespace {
// The loader session's window for one board of the station: the slot's dialogue, and answers from
// the job: the block is stored (written, or erased and written), the store formatted only when the
// job says so.
class TJobLoaderView : public TForwardingLoaderView {
public:
    TJobLoaderView(TUserDialogue& ui, bool format) : TForwardingLoaderView(ui), format_(format) {}
    TAnswer ShowMessage(const TMessage& message) override
    {
        if (message.Kind() != TMessageKind::Question) return Target().ShowMessage(message);
        bool yes = message.Id == TMessageId::WriteQuestion || message.Id == TMessageId::EraseQuestion ||
                   (message.Id == TMessageId::FormatOffer && format_);
        TMessage shown = message;
        if (!yes)
            shown.Text += message.Id == TMessageId::FormatOffer
                              ? "\nСтанция ответила «Нет»: в файле станции FormatLoader=no."
                              : "\nСтанция ответила «Нет».";
        Target().ShowMessage(shown);
        return yes ? TAnswer::Yes : TAnswer::No;
    }
    // A slot has no clock line.
    void SetClock(const std::string&) override {}

private:
    bool format_;
};

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}   // namespace

struct TStationJob::TImpl {
    TJobEntry Entry;
    TFirmware Firmware;
    TFontSet Fonts;
    TBlockImage Image{};
    std::string FirmwareSha256;
    std::string FontsSha256;

    TOutcome StoreBlock(const std::string& device, TUserDialogue& ui, const std::atomic<bool>& stop,
                        const PacketTrace& trace) const;
};

TStationJob::TStationJob() : impl_(std::make_unique<TImpl>()) {}
TStationJob::~TStationJob() = default;

TMaybeProblem TStationJob::Load(const TJobEntry& entry)
{
    TImpl& job = *impl_;
    job.Entry = entry;
    if (TMaybeProblem problem = ChooseFirmware(entry.Firmware, job.Firmware)) return problem;
    job.FirmwareSha256 = Sha256Hex(job.Firmware.Image);
    if (!entry.Fonts.empty()) {
        // The hash is of the file as it was read for the fonts every board gets.
        std::vector<uint8_t> bytes;
        if (TMaybeProblem refused = PrepareFonts(job.Fonts, entry.Fonts, &bytes))
            return TProblem(refused->Kind(), FontsRefusedMessage(*refused).Text);
        job.FontsSha256 = Sha256Hex(bytes);
    }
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
const std::string& TStationJob::FontsSha256() const { return impl_->FontsSha256; }

std::string TStationJob::FirmwareName() const
{
    return impl_->Entry.Firmware.empty() ? FirmwareDescription(impl_->Firmware) : FileName(impl_->Entry.Firmware);
}

TOutcome TStationJob::Run(const std::string& device, TUserDialogue& ui, const std::atomic<bool>& stop,
                          const PacketTrace& trace, std::function<bool(const TProblem&)> openRetry) const
{
    TOutcome outcome;
    {
        TBoardLink link(device, trace);
        link.SetStopRequest(&stop);
        link.SetOpenRetry(std::move(openRetry));
        // The workflow leaves its relocated table in the set it is given: each board takes a copy.
        auto fonts = std::make_unique<TFontSet>(impl_->Fonts);
        outcome = ProgramPreparedBoard(link, impl_->Firmware, ui, *fonts, !impl_->Entry.Fonts.empty());
    }
    if (outcome != TOutcome::Done || impl_->Entry.LoaderBlock == 0) return outcome;
    return impl_->StoreBlock(device, ui, stop, trace);
}

TOutcome TStationJob::TImpl::StoreBlock(const std::string& device, TUserDialogue& ui, const std::atomic<bool>& stop,
                                        const PacketTrace& trace) const
{
    TLoaderLink link(device, trace);
    link.SetStopRequest(&stop);
    TJobLoaderView view(ui, Entry.FormatLoader);
    if (!FirmwareAllowedInLoader(link, Firmware, view)) return TOutcome::Refused;
    auto image = std::make_unique<TBlockImage>(Image);
    return RunLoaderSession(link, view, *image, [this](TLoaderSession& session) {
        return session.Write(Entry.LoaderBlock - 1, Entry.LoaderName);
    });
}

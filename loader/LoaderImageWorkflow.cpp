/*
 * Turns the caller's file choices into a 65536-byte block image for the loader: either a saved
 * image file read whole and checked against the block area, or a firmware chosen by ChooseFirmware
 * and built into an image with or without fonts. Every refusal is shown through the dialogue
 * before the TOutcome is returned, so callers only branch on the outcome. BuildLoaderImage checks
 * the placeholder rule first, then prepares fonts, then builds, so a refused firmware never reads
 * the font file.
 */
#include "loader/LoaderImageWorkflow.h"

#include "firmware/Firmware.h"
#include "fonts/FontFile.h"
#include "loader/LoaderLink.h"
#include "util/InputFile.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// Without fonts, zeroing the three font fields leaves BuildBlockImage no font data to place; with
// fonts, a refusal from PrepareFonts is shown here and gives false.
bool PrepareImageFonts(TUserDialogue& ui, TFontSet& fonts, bool includeFonts, const std::string& fontFile)
{
    if (includeFonts) {
        TMaybeProblem refused = PrepareFonts(fonts, fontFile);
        if (refused) ui.ShowMessage(FontsRefusedMessage(*refused));
        return !refused;
    }
    fonts.FontSize = 0;
    fonts.FontCount = 0;
    fonts.FontBase = 0;
    return true;
}

// Empty when `path` holds a block image that can be written; otherwise why not.
std::string ReadImageFile(const std::string& path, TBlockImage& image)
{
    std::vector<uint8_t> bytes;
    if (TMaybeProblem problem = ReadInputFile(path, image.size(), bytes)) return problem->Reason();
    // Any size other than exactly 65536 bytes is refused, so a short file is never padded out into
    // an image.
    if (bytes.size() != image.size())
        return "размер файла " + std::to_string(bytes.size()) + " байт, а образ блока занимает ровно " +
               std::to_string(image.size()) + " байт";
    std::copy(bytes.begin(), bytes.end(), image.begin());
    // The header can be checked only once the bytes are in `image`, which therefore keeps the
    // file's bytes even when refused; a segment at offset 33000 with size 1000 ends at 34000, past
    // 33792, and is refused.
    if (!ImageFitsBlockArea(image)) return "заголовок образа описывает данные за пределами блока";
    return {};
}

TOutcome TakeImageFile(const std::string& path, TUserDialogue& ui, TBlockImage& image)
{
    std::string reason = ReadImageFile(path, image);
    if (reason.empty()) return TOutcome::Done;
    ui.ShowMessage(
        {TMessageId::ImageRefused, "Ошибка!", "Файл образа не подходит: " + path + ": " + reason, TBoxKind::Error});
    return TOutcome::FileRefused;
}
}   // namespace

bool FirmwareAllowedInLoader(const TLoaderLink& link, const TFirmware& firmware, TUserDialogue& ui)
{
    if (link.FirmwareAllowed(firmware)) return true;
    ui.ShowMessage({TMessageId::PlaceholderRefused, "Ошибка!", PlaceholderRefusalText, TBoxKind::Error});
    return false;
}

TOutcome BuildLoaderImage(const TLoaderLink& link, const TFirmware& firmware, bool includeFonts,
                          const std::string& fontFile, TUserDialogue& ui, TFontSet& fonts, TBlockImage& image)
{
    if (!FirmwareAllowedInLoader(link, firmware, ui)) return TOutcome::Refused;
    if (!PrepareImageFonts(ui, fonts, includeFonts, fontFile)) return TOutcome::FileRefused;
    if (!BuildBlockImage(fonts, image, firmware)) {
        // Prepared fonts always fit a block; this guards against font fields set some other way.
        ShowFontsDoNotFit(ui);
        return TOutcome::FileRefused;
    }
    return TOutcome::Done;
}

TOutcome PrepareLoaderImage(const TLoaderLink& link, const TBlockImageFiles& files, TUserDialogue& ui,
                            TBlockImage& image)
{
    // A named image file wins: the firmware and font names are then not looked at.
    if (!files.Image.empty()) return TakeImageFile(files.Image, ui, image);
    auto firmware = std::make_unique<TFirmware>();
    if (TMaybeProblem problem = ChooseFirmware(files.Firmware, *firmware)) {
        ui.ShowMessage({TMessageId::FirmwareRefused, "Ошибка!", problem->Reason(), TBoxKind::Error});
        return TOutcome::FileRefused;
    }
    // A non-empty font file name is what turns fonts on; the fonts are prepared into a set that
    // lives only until BuildLoaderImage returns, since only the image is kept.
    return BuildLoaderImage(link, *firmware, !files.Fonts.empty(), files.Fonts, ui, *std::make_unique<TFontSet>(),
                            image);
}

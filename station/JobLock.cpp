/*
 * Computes and checks the SHA-256 pins of a job's firmware and fonts files, and builds the texts
 * that report a mismatch, say how much of a job is pinned and give the lines that pin it. An empty
 * pin means the file is not pinned. The pinned figure is lowered before comparing, so a computed
 * figure matches only when it is in lower case.
 */
#include "station/JobLock.h"

#include "firmware/Firmware.h"
#include "util/Sha256.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <filesystem>

namespace {
std::string Mismatch(const std::string& what, const std::string& key, const std::string& actual,
                     const std::string& pinned)
{
    return what + " не совпадает с закреплённым в задании: SHA-256 файла " + actual + ", а в файле станции " + key +
           "=" + pinned +
           ".\nВерните файл задания или, если он заменён намеренно, закрепите задание заново "
           "(строки печатает flasher-cli station --check).";
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}   // namespace

std::string FirmwareFileSha256(const TFirmware& firmware)
{
    // The fixed block goes first and the image after it; swapping them gives a different hash.
    std::vector<uint8_t> bytes(firmware.Fixed.begin(), firmware.Fixed.end());
    bytes.insert(bytes.end(), firmware.Image.begin(), firmware.Image.end());
    return Sha256Hex(bytes);
}

bool IsSha256Text(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

TMaybeProblem CheckJobPins(const TJobEntry& job, const std::string& firmwareSha, const std::string& fontsSha)
{
    // Firmware is checked before fonts, and a firmware mismatch returns without checking the
    // fonts.
    if (!job.FirmwareSha256.empty() && Lower(job.FirmwareSha256) != firmwareSha) {
        std::string what = job.Firmware.empty() ? "Встроенная прошивка" : "Файл прошивки " + FileName(job.Firmware);
        return TProblem(TProblemKind::WrongContents, Mismatch(what, "FirmwareSha256", firmwareSha, job.FirmwareSha256));
    }
    if (!job.FontsSha256.empty() && Lower(job.FontsSha256) != fontsSha)
        return TProblem(TProblemKind::WrongContents,
                        Mismatch("Файл шрифтов " + FileName(job.Fonts), "FontsSha256", fontsSha, job.FontsSha256));
    return std::nullopt;
}

std::string PinnedText(const TJobEntry& job)
{
    bool firmware = !job.FirmwareSha256.empty();
    bool fonts = !job.FontsSha256.empty();
    // A job with no fonts file counts as fully pinned by its firmware pin alone.
    if (firmware && (fonts || job.Fonts.empty())) return "закреплено";
    if (firmware) return "закреплена только прошивка";
    if (fonts) return "закреплены только шрифты";
    return {};
}

std::vector<std::string> PinLines(const TJobEntry& job, const std::string& firmwareSha, const std::string& fontsSha)
{
    std::vector<std::string> lines{"FirmwareSha256=" + firmwareSha};
    // The firmware line is always given; the fonts line only when the job names a fonts file.
    if (!job.Fonts.empty()) lines.push_back("FontsSha256=" + fontsSha);
    return lines;
}

/*
 * Reads a ".gly" font file, checks its header and layout, copies its data into a buffer, rewrites
 * the offset tables as board addresses and fills the font table. PrepareFonts runs the path:
 * ReadGuarded wraps ReadChecked, which reads the file and has ContentProblem vet it before
 * anything is copied; then the size is checked against the board's room and RelocateFonts converts
 * the tables in place. BuildFontTable is a separate step that reads FontBase and FontCount.
 * FontsRefusedMessage picks one of two boxes by the refusal's kind.
 */
#include "fonts/FontFile.h"

#include "util/Dialogue.h"
#include "util/TextFormat.h"

#include "util/InputFile.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {
constexpr size_t FixedHeaderSize = 32;
constexpr int32_t EntriesPerFont = FontOffsetTableSize / 2;

// Little-endian 16-bit value: p[0] is the low byte, p[1] the high.
int32_t Word(const uint8_t* p) { return p[0] | p[1] << 8; }

// An entry that would pass 0xFFFF after relocation would wrap to a wrong board address.
bool FitsBoardAddresses(const uint8_t* data, int32_t count, int32_t base)
{
    // Reads count * 512 bytes; the 513 * count check runs first, so they lie inside the file.
    for (int32_t i = 0; i < count * EntriesPerFont; ++i) {
        if (Word(data + 2 * i) + base > 0xFFFF) return false;
    }
    return true;
}

std::string ByteCount(int64_t count) { return std::to_string(count) + " байт"; }

// Our line beside a fixed text: which file, and why.
std::string FileLine(const std::string& fileName, const std::string& reason)
{
    const std::string name = TrimBlanks(fileName);
    return name.empty() ? reason : name + ": " + reason;
}

// Empty when the file's contents pass; otherwise why not, in the interface's words.
std::string ContentProblem(const std::vector<uint8_t>& file, int32_t capacity, int32_t& dataSize, int32_t& count)
{
    if (file.size() < FixedHeaderSize) return "файл короче заголовка (" + ByteCount(FixedHeaderSize) + ")";
    if (file[0] != 0x07 || file[1] != 0xFF) return "это не файл шрифтов: нет подписи 07 FF в начале";
    const int32_t fileSize = static_cast<int32_t>(file.size());
    // Bytes 3-4 hold the header size; byte 2 is the font count, so count is at most 255 before the
    // MaxFonts check.
    const int32_t headerSize = Word(&file[3]);
    if (headerSize < static_cast<int32_t>(FixedHeaderSize) || headerSize > fileSize)
        return "неверный размер заголовка: " + ByteCount(headerSize) + " при файле в " + ByteCount(fileSize);

    dataSize = fileSize - headerSize;
    count = file[2];
    if (count > MaxFonts)
        return "шрифтов в файле " + std::to_string(count) + ", а таблица шрифтов вмещает " + std::to_string(MaxFonts);
    // Each font: its offset table and at least one byte.
    if (513 * count > dataSize)
        return "данных " + ByteCount(dataSize) + ", а " + std::to_string(count) + " шрифтам нужно не меньше " +
               ByteCount(513 * count);
    // A failure here leaves dataSize and count set but the buffer untouched.
    if (dataSize > capacity) return "данных " + ByteCount(dataSize) + ", а буфер вмещает " + ByteCount(capacity);
    if (!FitsBoardAddresses(file.data() + headerSize, count, FontBaseAddress))
        return "таблица смещений шрифта выходит за адрес FFFF";
    return {};
}

// `file` receives the file's bytes as read.
TMaybeProblem ReadChecked(uint8_t* buffer, int32_t capacity, const std::string& fileName, int32_t& dataSize,
                          int32_t& count, std::vector<uint8_t>& file)
{
    const std::string name = TrimBlanks(fileName);
    if (name.empty()) return TProblem(TProblemKind::Missing, "файл шрифтов не указан");
    if (TMaybeProblem problem = ReadInputFile(name, FontFileLimit, file)) return problem;
    if (std::string reason = ContentProblem(file, capacity, dataSize, count); !reason.empty())
        return TProblem(TProblemKind::WrongContents, reason);
    // Recovers H, since dataSize was computed as file size minus H.
    const size_t headerSize = file.size() - static_cast<size_t>(dataSize);   // the data runs to the end
    std::copy_n(file.data() + headerSize, dataSize, buffer);
    return std::nullopt;
}

TMaybeProblem ReadGuarded(uint8_t* buffer, int32_t capacity, const std::string& fileName, int32_t& dataSize,
                          int32_t& count, std::vector<uint8_t>& file)
{
    try {
        return ReadChecked(buffer, capacity, fileName, dataSize, count, file);
    } catch (const std::bad_alloc&) {
        return TProblem(TProblemKind::Other, "не хватает памяти");   // the only thing that throws here
    }
}

TMessage NoRoomMessage(const std::string& detail)
{
    std::string text = "Нет места для размещения шрифтов!";
    if (!detail.empty()) text += "\n" + detail;
    return {TMessageId::FontsDoNotFit, "Запись шрифтов!", text, TBoxKind::Error};
}
}   // namespace

TMaybeProblem ReadFontFile(uint8_t* buffer, int32_t capacity, const std::string& fileName, int32_t& dataSize,
                           int32_t& count)
{
    std::vector<uint8_t> file;
    // The file's bytes are dropped here; only PrepareFonts hands them back.
    return ReadGuarded(buffer, capacity, fileName, dataSize, count, file);
}

void RelocateFonts(uint8_t* buffer, int32_t count, int32_t base)
{
    for (int32_t i = 0; i < count * EntriesPerFont; ++i) {
        uint8_t* p = buffer + 2 * i;
        // Example: entry 0x0010 with base 0xA600 gives 0xA610, stored as A6 10; the mask keeps any
        // sum within 16 bits.
        const int32_t address = (Word(p) + base) & 0xFFFF;
        p[0] = static_cast<uint8_t>(address >> 8);
        p[1] = static_cast<uint8_t>(address);
    }
}

void BuildFontTable(TFontSet& fonts)
{
    // The reader refuses more fonts than the table holds; the clamp keeps count and entries in step
    // for a set filled some other way.
    const int32_t entries = std::clamp(fonts.FontCount, 0, MaxFonts);
    fonts.FontTable.fill(0xFF);
    fonts.FontTable[0] = static_cast<uint8_t>(entries);
    for (int32_t k = 1; k <= entries; ++k) {
        // Each offset table is 512 bytes, two 256-byte pages: with FontBase 0xA600, font 1 gets
        // 0xA6 and font 2 gets 0xA8.
        fonts.FontTable[k] = static_cast<uint8_t>(fonts.FontBase / 256 + 2 * (k - 1));
    }
}

void ShowFontsDoNotFit(TUserDialogue& ui, const std::string& detail) { ui.ShowMessage(NoRoomMessage(detail)); }

TMaybeProblem PrepareFonts(TFontSet& fonts, const std::string& fileName, std::vector<uint8_t>* fileBytes)
{
    std::vector<uint8_t> file;
    // Writes FontSize and FontCount directly; a refusal after the header checks leaves the refused
    // file's values there, with FontBase unchanged.
    if (TMaybeProblem problem = ReadGuarded(fonts.FontBuffer.data(), FontBufferSize, fileName, fonts.FontSize,
                                            fonts.FontCount, file))
        return TProblem(problem->Kind(), FileLine(fileName, problem->Reason()));
    fonts.FontBase = FontBaseAddress;
    // Room is 22784 bytes, so 22785 bytes of data is refused as NoRoom, with the data already
    // copied into FontBuffer but not relocated.
    if (fonts.FontBase + fonts.FontSize > FontLimit)
        return TProblem(TProblemKind::NoRoom,
                        FileLine(fileName, "данных шрифтов " + ByteCount(fonts.FontSize) + ", а места для них " +
                                               ByteCount(FontLimit - fonts.FontBase)));
    // Runs only after both checks, so a refused set never holds relocated tables.
    RelocateFonts(fonts.FontBuffer.data(), fonts.FontCount, fonts.FontBase);
    // Left untouched on every refusal.
    if (fileBytes) *fileBytes = std::move(file);
    return std::nullopt;
}

TMessage FontsRefusedMessage(const TProblem& refusal)
{
    // A NoRoom refusal gets the no-room box with its reason as the detail; any other kind gets the
    // unreadable box.
    if (refusal.Kind() == TProblemKind::NoRoom) return NoRoomMessage(refusal.Reason());
    return {TMessageId::FontsUnreadable, "Чтение шрифтов!", "Не удалось загрузить шрифты!\n" + refusal.Reason(),
            TBoxKind::Error};
}

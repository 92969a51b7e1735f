/*
 * Manages a loader's flash as a directory plus a fixed set of block areas, all reached through
 * TLoaderLink. The directory is stored twice. The reference copy holds plain addresses and a
 * checksum; the primary copy holds the same numbers with a status in each top byte and zeroed
 * checksum bytes. CheckDirectory accepts the pair only when they agree and each block slot points
 * at its own area. Writing a block puts its segments and then its header into the slot's area
 * before writing the slot number, and each slot write is read back to confirm it.
 */
#include "loader/BlockStore.h"

#include "serial/Serial.h"
#include "util/Cp1251.h"
#include "util/TextFormat.h"

#include <algorithm>

namespace {
// A slot number keeps a status mark in its top byte and a flash address in the low 24 bits.
constexpr uint32_t TopByteMask = 0xFF000000;
constexpr uint32_t AddressMask = 0x00FFFFFF;
// Checksums cover this many leading bytes of a directory copy.
constexpr int32_t ChecksummedBytes = 2110;
constexpr int32_t HeaderProgressDivisor = 32;

uint8_t TopByte(uint32_t value) { return static_cast<uint8_t>(value >> 24); }

uint32_t LittleEndian(const uint8_t* p)
{
    // Assembles four bytes least significant first; bytes 01 02 03 04 give 0x04030201.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::array<uint8_t, 4> LittleEndianBytes(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void SetWord(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Offsets of every number the two copies must agree on, in the order they are checked.
std::vector<size_t> CheckedNumberOffsets()
{
    // Lists two header numbers, then each block slot and each reserved slot, 4 bytes apart: 2 +
    // BlockCount + ReservedSlotCount offsets in all.
    std::vector<size_t> offsets{ReservedEndOffset, LastReservedSlotOffset};
    for (int32_t k = 0; k < BlockCount; ++k) offsets.push_back(BlockSlotsOffset + 4 * static_cast<size_t>(k));
    for (int32_t j = 0; j < ReservedSlotCount; ++j) offsets.push_back(ReservedSlotsOffset + 4 * static_cast<size_t>(j));
    return offsets;
}

// Called only on the reference copy, since the primary copy keeps zeros where the checksum bytes
// go.
bool ChecksumMatches(const LoaderDirectory& copy)
{
    uint8_t sumA = 0, sumB = 0;
    Checksums(copy.Bytes.data(), ChecksummedBytes, sumA, sumB);
    return copy.Bytes[DirectorySumAOffset] == sumA && copy.Bytes[DirectorySumBOffset] == sumB;
}

bool IndexValid(int32_t index) { return index >= 0 && index < BlockCount; }

// Writes the slot value and reads it back: the read-back decides.
bool WriteSlot(TLoaderLink& link, int32_t index, uint32_t value)
{
    auto bytes = LittleEndianBytes(value);
    // Returns false when either the write or the paged read-back fails on the link, as well as
    // when the bytes read back differ.
    if (!link.WriteFlash(SlotAddress(index), 4, bytes.data())) return false;
    std::array<uint8_t, 4> readBack{};
    if (!link.ReadFlashPaged(SlotAddress(index), 4, readBack.data())) return false;
    return readBack == bytes;
}
}   // namespace

uint32_t LoaderDirectory::Number(size_t offset) const
{
    // An offset whose 4 bytes would run past the copy reads as 0, and SetNumber ignores such an
    // offset.
    if (offset + 4 > Bytes.size()) return 0;
    return LittleEndian(Bytes.data() + offset);
}

void LoaderDirectory::SetNumber(size_t offset, uint32_t value)
{
    if (offset + 4 > Bytes.size()) return;
    auto bytes = LittleEndianBytes(value);
    std::copy(bytes.begin(), bytes.end(), Bytes.begin() + static_cast<ptrdiff_t>(offset));
}

std::string BlockHeader::Name() const
{
    // The first byte holds the name's length, capped at MaxBlockNameLength, followed by CP1251
    // text that is converted to UTF-8.
    size_t length = std::min<size_t>(Bytes[0], MaxBlockNameLength);
    return Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(Bytes.data() + 1), length));
}

void BlockHeader::SetName(std::string_view utf8)
{
    // CP1251 uses one byte per character, so truncation after conversion never splits a character.
    // Bytes after the new name keep their old contents.
    std::string cp1251 = Utf8ToCp1251(utf8);
    if (cp1251.size() > MaxBlockNameLength) cp1251.resize(MaxBlockNameLength);
    Bytes[0] = static_cast<uint8_t>(cp1251.size());
    std::copy(cp1251.begin(), cp1251.end(), Bytes.begin() + 1);
}

SegmentDescriptor BlockHeader::Descriptor(int32_t index) const
{
    if (index < 0 || index >= DescriptorCount) return {NoSegmentOffset, 0, 0};
    // Each descriptor is 6 bytes: little-endian offset, size and address words. An out-of-range
    // index gives NoSegmentOffset with zero size and address.
    const uint8_t* p = Bytes.data() + DescriptorsOffset + 6 * static_cast<size_t>(index);
    return {Word(p), Word(p + 2), Word(p + 4)};
}

void BlockHeader::SetDescriptor(int32_t index, const SegmentDescriptor& descriptor)
{
    if (index < 0 || index >= DescriptorCount) return;
    uint8_t* p = Bytes.data() + DescriptorsOffset + 6 * static_cast<size_t>(index);
    SetWord(p, descriptor.Offset);
    SetWord(p + 2, descriptor.Size);
    SetWord(p + 4, descriptor.Address);
}

BlockHeader HeaderOf(const TBlockImage& image)
{
    BlockHeader header;
    std::copy_n(image.begin(), BlockHeaderSize, header.Bytes.begin());
    return header;
}

std::vector<SegmentDescriptor> SegmentsToWrite(const BlockHeader& header)
{
    std::vector<SegmentDescriptor> segments;
    // Descriptor 0 is taken when valid, and the rest from 1 up to the first invalid one. With 0, 1
    // and 3 valid but 2 invalid, only 0 and 1 are returned.
    if (header.Descriptor(0).Valid()) segments.push_back(header.Descriptor(0));
    for (int32_t i = 1; i < DescriptorCount && header.Descriptor(i).Valid(); ++i)
        segments.push_back(header.Descriptor(i));
    return segments;
}

bool ImageFitsBlockArea(const TBlockImage& image)
{
    // A header with no valid segments passes, since all_of over nothing is true.
    auto segments = SegmentsToWrite(HeaderOf(image));
    return std::all_of(segments.begin(), segments.end(), [](const auto& s) { return s.FitsBlockArea(); });
}

void BuildDirectory(LoaderDirectory& reference)
{
    // Block slots take consecutive areas from BlockAreaStart, so block k gets BlockAreaStart + k *
    // BlockAreaSize. Reserved slots continue after them, and the last-reserved number gets the
    // next address. The checksum is computed last, over the finished numbers.
    reference.Bytes.fill(0xFF);
    reference.SetNumber(SignatureOffset, DirectorySignature);
    reference.SetNumber(ReservedEndOffset, ReservedAreasEnd);
    uint32_t area = BlockAreaStart;
    for (int32_t k = 0; k < BlockCount; ++k, area += BlockAreaSize)
        reference.SetNumber(BlockSlotsOffset + 4 * static_cast<size_t>(k), area);
    for (int32_t j = 0; j < ReservedSlotCount; ++j, area += BlockAreaSize)
        reference.SetNumber(ReservedSlotsOffset + 4 * static_cast<size_t>(j), area);
    reference.SetNumber(LastReservedSlotOffset, area);
    Checksums(reference.Bytes.data(), ChecksummedBytes, reference.Bytes[DirectorySumAOffset],
              reference.Bytes[DirectorySumBOffset]);
}

void MakePrimaryCopy(LoaderDirectory& primary, const LoaderDirectory& reference)
{
    // The primary copy is the reference with zeroed checksum bytes and the top byte of each
    // checked number set to 0xFF.
    primary = reference;
    primary.Bytes[DirectorySumAOffset] = 0;
    primary.Bytes[DirectorySumBOffset] = 0;
    for (size_t offset : CheckedNumberOffsets()) primary.SetNumber(offset, primary.Number(offset) | TopByteMask);
}

bool SlotMatches(uint32_t primary, uint32_t reference)
{
    // The reference top byte must be 0, the primary mark must be SlotHoldsData or SlotEmpty, and
    // the two low 24-bit addresses must be equal.
    uint8_t mark = TopByte(primary);
    return TopByte(reference) == 0 && (mark == SlotHoldsData || mark == SlotEmpty) &&
           (primary & AddressMask) == (reference & AddressMask);
}

// Has no range check; EraseBlock and WriteBlock call it only after IndexValid.
uint32_t SlotAddress(int32_t index) { return static_cast<uint32_t>(BlockSlotsOffset + 4 * static_cast<size_t>(index)); }

namespace {
TProblem Damaged() { return TProblem(TProblemKind::Damaged, "Данные в загрузчике повреждены!"); }
}   // namespace

TMaybeProblem CheckDirectory(const LoaderDirectory& primary, const LoaderDirectory& reference)
{
    // Signatures are checked first, so an unformatted loader reads as Unformatted rather than
    // Damaged. Every later failure is Damaged.
    if (primary.Signature() != DirectorySignature || reference.Signature() != DirectorySignature)
        return TProblem(TProblemKind::Unformatted, "Загрузчик не форматирован!");
    if (!ChecksumMatches(reference)) return Damaged();
    for (size_t offset : CheckedNumberOffsets())
        if (!SlotMatches(primary.Number(offset), reference.Number(offset))) return Damaged();
    // Copies that agree can still send a block elsewhere than its own area, over a directory copy
    // or another block, and a write there would destroy them. Only the layout's areas are written
    // by a format, so any other address is damage.
    for (int32_t k = 0; k < BlockCount; ++k)
        if ((reference.BlockSlot(k) & AddressMask) != BlockAreaStart + BlockAreaSize * static_cast<uint32_t>(k))
            return Damaged();
    // The primary copy must keep its checksum bytes at zero, as MakePrimaryCopy leaves them.
    if (primary.Bytes[DirectorySumAOffset] != 0 || primary.Bytes[DirectorySumBOffset] != 0) return Damaged();
    return std::nullopt;
}

bool DirectoryBlank(const LoaderDirectory& copy)
{
    // True when every byte of the copy is 0xFF.
    return std::all_of(copy.Bytes.begin(), copy.Bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

bool ReadDirectory(TLoaderLink& link, TMaybeProblem& check, LoaderDirectory* primary, LoaderDirectory* reference)
{
    // Returns false only for a failed read; the directory's verdict goes into `check`, which is
    // cleared first. The primary output is filled even when the second read then fails.
    check.reset();
    LoaderDirectory first, second;
    if (!link.ReadFlash(PrimaryDirectoryAddress, DirectorySize, first.Bytes.data())) return false;
    if (primary) *primary = first;
    if (!link.ReadFlash(ReferenceDirectoryAddress, DirectorySize, second.Bytes.data())) return false;
    if (reference) *reference = second;
    check = CheckDirectory(first, second);
    return true;
}

bool FormatLoader(TLoaderLink& link)
{
    LoaderDirectory reference, primary;
    BuildDirectory(reference);
    MakePrimaryCopy(primary, reference);
    // The primary copy is written before the reference. Both are then read back and must pass
    // CheckDirectory. The block areas themselves are not touched.
    if (!link.WriteFlash(PrimaryDirectoryAddress, DirectorySize, primary.Bytes.data())) return false;
    if (!link.WriteFlash(ReferenceDirectoryAddress, DirectorySize, reference.Bytes.data())) return false;
    TMaybeProblem check;
    return ReadDirectory(link, check) && !check;
}

bool ReadBlockHeader(TLoaderLink& link, int32_t index, BlockInfo& info, const LoaderDirectory& primary)
{
    // `info` is reset first. A slot not marked SlotHoldsData counts as empty without any flash
    // read. A marked slot whose first two descriptors both have zero size also counts as empty.
    info = BlockInfo{};
    if (!IndexValid(index)) return false;
    uint32_t address = primary.BlockSlot(index);
    info.Empty = TopByte(address) != SlotHoldsData;
    if (info.IsEmpty()) return true;
    if (!link.ReadFlash(address, BlockHeaderSize, info.Header.Bytes.data())) return false;
    info.Empty = info.Header.Descriptor(0).Size == 0 && info.Header.Descriptor(1).Size == 0;
    return true;
}

bool ReadBlockHeaders(TLoaderLink& link, BlockList& infos, const LoaderDirectory& primary,
                      const FlashProgress& progress)
{
    for (int32_t index = 0; index < BlockCount; ++index) {
        if (!ReadBlockHeader(link, index, infos[static_cast<size_t>(index)], primary)) return false;
        // Progress is reported after each header, with index + 1 over HeaderProgressDivisor passed
        // to PercentHalfEven.
        if (progress) progress({PercentHalfEven(index + 1, HeaderProgressDivisor), 0, 0});
    }
    return true;
}

bool EraseBlock(TLoaderLink& link, int32_t index, const LoaderDirectory& primary)
{
    if (!IndexValid(index)) return false;
    // Only the slot number changes, rewritten with its top byte all ones; the block's data stays
    // in flash.
    return WriteSlot(link, index, primary.BlockSlot(index) | TopByteMask);
}

bool WriteBlock(TLoaderLink& link, const TBlockImage& image, int32_t index, const LoaderDirectory& primary,
                const FlashProgress& progress)
{
    // The area comes from the primary slot's low 24 bits. Segments are written first, then the
    // header, then the slot, so a failure midway leaves the slot number as it was.
    if (!IndexValid(index) || !ImageFitsBlockArea(image)) return false;
    uint32_t base = primary.BlockSlot(index) & AddressMask;
    auto segments = SegmentsToWrite(HeaderOf(image));
    int64_t whole = BlockHeaderSize, before = 0;
    for (const SegmentDescriptor& segment : segments) whole += segment.Size;
    // The gauge runs once per part; the bytes count the whole block.
    FlashProgress part;
    // `before` is captured by reference, so each part reports bytes done across the whole block.
    // With segments of 1000 and 500, the second segment reports 1000 + its own progress out of
    // BlockHeaderSize + 1500.
    if (progress) part = [&](const TProgress& p) { progress({p.Percent, before + p.Done, whole}); };
    for (const SegmentDescriptor& segment : segments) {
        if (!link.WriteFlash(base + segment.Offset, segment.Size, image.data() + segment.Offset, part))
            return false;
        before += segment.Size;
    }
    if (!link.WriteFlash(base, BlockHeaderSize, image.data(), part)) return false;
    return WriteSlot(link, index, base);
}

bool ReadBlockImage(TLoaderLink& link, const BlockHeader& header, uint32_t slot, TBlockImage& image)
{
    // Starts from 0xFF and copies the header in. Segments that do not fit the block area are not
    // read and stay 0xFF.
    image.fill(0xFF);
    std::copy(header.Bytes.begin(), header.Bytes.end(), image.begin());
    uint32_t base = slot & AddressMask;
    for (const SegmentDescriptor& s : SegmentsToWrite(header))
        if (s.FitsBlockArea() && !link.ReadFlash(base + s.Offset, s.Size, image.data() + s.Offset)) return false;
    return true;
}

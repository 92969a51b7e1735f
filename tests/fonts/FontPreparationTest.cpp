/*
 * Tests PrepareFonts on .gly files written to a temporary folder: data that just fits below the
 * table, data one byte over, zero fonts, and blanks around the file name. It also checks files
 * refused as unreadable, with the reason each one gets. The fixture's Prepare shows any refusal
 * through a scripted dialogue as the workflows do, so each test checks the result, the boxes and
 * message ids the user saw, and the bytes the preparation reports reading. A last test takes the
 * sample font from the source tree and checks that its offsets were relocated.
 */
#include "GlyFiles.h"
#include "fonts/FontFile.h"
#include "tests/common/ScriptedDialogue.h"
#include "util/Dialogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
const ShownBox ReadRefused{"Чтение шрифтов!", "Не удалось загрузить шрифты!", TBoxKind::Error};
const ShownBox NoRoom{"Запись шрифтов!", "Нет места для размещения шрифтов!", TBoxKind::Error};

// The fixed box with our line (the file and the reason) under its text.
ShownBox WithLine(ShownBox box, const std::string& line)
{
    // The file name and reason go on a new line under the box's fixed text, matching what
    // FontsRefusedMessage is expected to produce.
    box.Text += "\n" + line;
    return box;
}

class FontPreparation : public testing::Test {
protected:
    // Writes the GlyFile's bytes to font.gly in the temporary folder and prepares from that path.
    bool Prepare(const GlyFile& gly) { return Prepare(Folder.Write("font.gly", gly.Contents())); }
    // As the workflows do: a refusal is shown in its box.
    bool Prepare(const std::string& name)
    {
        // Read is cleared on every call so a refusal that leaves it empty can be seen.
        Read.clear();
        TMaybeProblem refused = PrepareFonts(*Fonts, name, &Read);
        if (refused) Ui.ShowMessage(FontsRefusedMessage(*refused));
        return !refused;
    }

    TempFolder Folder;
    ScriptedDialogue Ui;         // the preparation asks no questions
    std::vector<uint8_t> Read;   // the file as the preparation read it
    std::unique_ptr<TFontSet> Fonts = std::make_unique<TFontSet>();
};

TEST_F(FontPreparation, LargestDataFitsBelowTheTableAndIsRelocated)
{
    const int32_t largest = FontLimit - FontBaseAddress;
    // The space for fonts runs from FontBaseAddress up to FontLimit; this pins it at 22784 bytes
    // so the next test's "one more" is 22785.
    ASSERT_EQ(largest, 22784);
    GlyFile gly = FontFile(2, largest);
    // The expectations below show this first offset entry coming out as A8 00: 0x200 past the
    // 0xA600 base, stored high byte first.
    gly.Data[0] = 0x00;
    gly.Data[1] = 0x02;
    ASSERT_TRUE(Prepare(gly));
    EXPECT_TRUE(Ui.Messages.empty());
    EXPECT_EQ(Read, gly.Contents()) << "the file the prepared fonts came from";
    EXPECT_EQ(Fonts->FontBase, 0xA600);
    EXPECT_EQ(Fonts->FontSize, largest);
    EXPECT_EQ(Fonts->FontCount, 2);
    EXPECT_EQ(Fonts->FontBuffer[0], 0xA8);
    EXPECT_EQ(Fonts->FontBuffer[1], 0x00);
    // The last byte lies beyond the offset tables and is copied as it was, which also shows the
    // full size was kept.
    EXPECT_EQ(Fonts->FontBuffer[largest - 1], gly.Data.back());   // past the tables: unchanged
}

TEST_F(FontPreparation, OneByteTooManyHasNoRoom)
{
    EXPECT_FALSE(Prepare(FontFile(2, FontLimit - FontBaseAddress + 1)));
    EXPECT_EQ(Ui.Messages,
              std::vector<ShownBox>{WithLine(NoRoom, Folder.PathOf("font.gly") +
                                                         ": данных шрифтов 22785 байт, а места для них 22784 байт")});
    EXPECT_EQ(Ui.Ids, std::vector<TMessageId>{TMessageId::FontsDoNotFit});
    // On a refusal the preparation hands back no file bytes.
    EXPECT_TRUE(Read.empty()) << "no file is given for fonts refused";
}

TEST_F(FontPreparation, NoFontsGiveEmptyTable)
{
    // Zero fonts is accepted: the table's first byte holds the count 0, and entries 1 and 31 hold
    // 0xFF.
    ASSERT_TRUE(Prepare(FontFile(0, 0)));
    EXPECT_TRUE(Ui.Messages.empty());
    EXPECT_EQ(Fonts->FontSize, 0);
    BuildFontTable(*Fonts);
    EXPECT_EQ(Fonts->FontTable[0], 0x00);
    EXPECT_EQ(Fonts->FontTable[1], 0xFF);
    EXPECT_EQ(Fonts->FontTable[31], 0xFF);
}

TEST_F(FontPreparation, BlanksAroundTheNameStillFindTheFile)
{
    const std::string path = Folder.Write("font.gly", FontFile(3, 2000).Contents());
    // Leading spaces and a trailing space and tab are trimmed before the file is opened.
    ASSERT_TRUE(Prepare("  " + path + " \t"));
    BuildFontTable(*Fonts);
    // The table's first byte holds the font count, 3 here.
    EXPECT_EQ(Fonts->FontTable[0], 3);
    EXPECT_EQ(Fonts->FontTable[3], 0xAA);
}

struct UnreadableCase {
    const char* Name;
    Bytes Contents;   // empty: no file at all
    const char* Reason;
};

class UnreadableFontFile : public FontPreparation, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFontFile, ReadMessageOnceWithTheReasonAndStop)
{
    const Bytes& contents = GetParam().Contents;
    // Empty contents means no file is written, and the name points at a file that does not exist.
    const std::string name = contents.empty() ? Folder.PathOf("absent.gly") : Folder.Write("font.gly", contents);
    EXPECT_FALSE(Prepare(" " + name + "\t"));
    // Exactly one box is shown, and its line names the file without the blanks passed in.
    EXPECT_EQ(Ui.Messages, std::vector<ShownBox>{WithLine(ReadRefused, name + ": " + GetParam().Reason)});
    EXPECT_EQ(Ui.Ids, std::vector<TMessageId>{TMessageId::FontsUnreadable});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, UnreadableFontFile, testing::Values(
    UnreadableCase{"Missing", {}, "файл не найден"},
    UnreadableCase{"ThirtyTwoFonts", FontFile(32, 513 * 32).Contents(), "шрифтов в файле 32, а таблица шрифтов вмещает 31"},
    UnreadableCase{"EntryRelocatingPastFFFF",
                   [] {
                       // The entry at bytes 510 and 511 is set so that relocating it would pass
                       // address FFFF, as the expected reason says.
                       GlyFile gly = FontFile(1, 600);
    // clang-format on
    gly.Data[510] = 0x00;
    gly.Data[511] = 0x5A;
    return gly.Contents();
                                    }(),
                                    "таблица смещений шрифта выходит за адрес FFFF"},
                     // Too large for the file limit, so refused by the reader before the placement check.
                     UnreadableCase{"File32769", FontFile(1, 32769 - 32).Contents(),
                                    "файл больше допустимого (32768 байт)"}),
    [](const auto& info) { return std::string(info.param.Name); });
}   // namespace

// The sample the technician's guide names for a try (scripts/make-sample-font) is a font file the program takes.
TEST(SampleFont, IsTakenAndRelocated)
{
#ifdef _WIN32
    // The Windows build cannot reach the source tree, so the test is skipped there.
    GTEST_SKIP() << "the source tree is not on the Windows build's drives";
#endif
    auto fonts = std::make_unique<TFontSet>();
    const std::string sample = std::string(FLASHER_SOURCE_DIR) + "/fonts/sample/digits.gly";
    // PrepareFonts returns no problem on success, so success is asserted as false.
    ASSERT_FALSE(PrepareFonts(*fonts, sample)) << sample;
    EXPECT_EQ(fonts->FontCount, 1);
    EXPECT_EQ(fonts->FontBase, FontBaseAddress);
    // The offset of '0' relocated, high byte first.
    const int zero = (fonts->FontBuffer[2 * '0'] << 8) | fonts->FontBuffer[2 * '0' + 1];
    // The relocated offset must point past the offset table and inside the font data.
    EXPECT_GT(zero, FontBaseAddress + FontOffsetTableSize - 1);
    EXPECT_LT(zero, FontBaseAddress + fonts->FontSize);
}

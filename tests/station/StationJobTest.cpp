// The station's job as it is loaded before anything is watched: each refused file said exactly as
// the command line and the window say it, and the fonts' hash taken from the file as it was read.
#include "station/StationJob.h"

#include "tests/cli/CliFixture.h"
#include "tests/common/StationFolder.h"
#include "util/Sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {
std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One font whose data is 184 bytes more than the board has room for below its font table.
void WriteRoomlessFontFile(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = 0x07;
    bytes[1] = 0xFF;
    bytes[2] = 1;
    bytes[3] = 32;
    for (int k = 0; k < 256; ++k) bytes.insert(bytes.end(), {0x00, 0x02});
    bytes.resize(32 + 22968, 0x55);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class StationJobTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshStationFolder("flasher-station-job-");
        std::ofstream(dir / "short.bin") << "too short";
        WriteFontFile((dir / "fonts.gly").string(), true);
        WriteFontFile((dir / "broken.gly").string(), false);
        WriteRoomlessFontFile(dir / "large.gly");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }

    std::filesystem::path dir;
    TStationJob job;
};

struct TRefusedJob {
    const char* Name;
    const char* Firmware;   // in the test's folder; none: the built-in firmware
    const char* Fonts;      // in the test's folder; none: no fonts
    TProblemKind Kind;
    const char* Said;   // "%s" stands for the refused file's full name
};

class StationJobRefusal : public StationJobTest, public testing::WithParamInterface<TRefusedJob> {};

TEST_P(StationJobRefusal, SaysTheFileAndWhy)
{
    const TRefusedJob& c = GetParam();
    TJobEntry entry;
    if (c.Firmware) entry.Firmware = Path(c.Firmware);
    if (c.Fonts) entry.Fonts = Path(c.Fonts);
    std::string said = c.Said;
    said.replace(said.find("%s"), 2, Path(c.Fonts ? c.Fonts : c.Firmware));
    TMaybeProblem refused = job.Load(entry);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind(), c.Kind);
    EXPECT_EQ(refused->Reason(), said);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, StationJobRefusal,
    testing::Values(
        TRefusedJob{"MissingFirmware", "none.bin", nullptr, TProblemKind::Missing,
                    "файл прошивки %s не подходит: файл не найден"},
        TRefusedJob{"ShortFirmware", "short.bin", nullptr, TProblemKind::WrongContents,
                    "файл прошивки %s не подходит: в файле 9 байт, а файл прошивки должен содержать 9747 байт "
                    "(постоянный блок 19 байт и образ 9728 байт)"},
        TRefusedJob{"MissingFonts", nullptr, "none.gly", TProblemKind::Missing,
                    "Не удалось загрузить шрифты!\n%s: файл не найден"},
        TRefusedJob{"BrokenFonts", nullptr, "broken.gly", TProblemKind::WrongContents,
                    "Не удалось загрузить шрифты!\n%s: это не файл шрифтов: нет подписи 07 FF в начале"},
        TRefusedJob{"FontsWithoutRoom", nullptr, "large.gly", TProblemKind::NoRoom,
                    "Нет места для размещения шрифтов!\n%s: данных шрифтов 22968 байт, а места для них 22784 байт"}),
    [](const testing::TestParamInfo<TRefusedJob>& info) { return info.param.Name; });
// clang-format on

TEST_F(StationJobTest, FontsHashIsOfTheFileTheirFontsCameFrom)
{
    TJobEntry entry;
    entry.Fonts = Path("fonts.gly");
    ASSERT_EQ(ReasonOf(job.Load(entry)), "");
    EXPECT_EQ(job.FontsSha256(), Sha256Hex(FileBytes(dir / "fonts.gly")));
    EXPECT_EQ(job.FirmwareSha256().size(), 64u);

    TStationJob withoutFonts;
    ASSERT_EQ(ReasonOf(withoutFonts.Load({})), "");
    EXPECT_EQ(withoutFonts.FontsSha256(), "");
    EXPECT_EQ(withoutFonts.FirmwareSha256(), job.FirmwareSha256()) << "the same built-in firmware";
}
}   // namespace

// "В загрузчик" from the font preparation to the closed port: the block image as the loader
// window writes it into the simulated loader, and the paths that show no window.
#include "loaderui/LoaderWorkflow.h"
#include "firmware/Firmware.h"
#include "loader/LoaderLink.h"
#include "loaderui/TableGrid.h"
#include "serial/Serial.h"
#include "tests/common/ModalWindow.h"
#include "tests/fonts/GlyFiles.h"
#include "tests/loaderui/LoaderUiSupport.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <functional>

// Fixture on the simulated loader of LoaderWindowTest. SetUp prepares the store, closes the port
// so that each run has to open it itself, and clears the wire log so that each test's log starts
// empty.
class LoaderWorkflowTest : public LoaderWindowTest {
protected:
    void SetUp() override
    {
        LoaderWindowTest::SetUp();
        PrepareStore();
        // The workflow opens the port itself.
        link.CloseLoaderPort();
        sim->ClearWireLog();
    }

    // Runs the workflow; when the loader window shows, `act` runs in it and the window is closed.
    void Run(bool includeFonts, const std::string& fontFile, std::function<void(TLoaderWindow&)> act = {},
             const TFirmware& firmware = EmbeddedFirmware())
    {
        // Reads the data size label before `act` runs, so it shows the image as the window first
        // presents it. Clicking Close ends the window so that RunLoaderWorkflow can return.
        WhenModalShows<TLoaderWindow> inWindow([&](TLoaderWindow& window) {
            dataSize = Text(window.DataSizeLabel->text());
            if (act) act(window);
            window.CloseButton->click();
        });
        RunLoaderWorkflow(link, settings, nullptr, portUser, *fonts, includeFonts, fontFile, firmware);
        windowShown = inWindow.Shown();
        // Defaults to true (see portOpenAfter), so an EXPECT_FALSE on it fails unless a run
        // actually recorded a closed port.
        portOpenAfter = link.IsOpen();
    }

    // Writes the image into block 1 from inside the window.
    static void WriteBlock1(TLoaderWindow& window, TBoxScript& user)
    {
        // Queues a Yes for the box the write may show, so the click goes on to write into the
        // simulated flash.
        user.Answers = {TAnswer::Yes};
        // Row 0 is block 1, which StoredHeader(0) and StoredBytes(0, …) read back.
        window.BlockGrid->SelectRow(0);
        window.WriteButton->click();
    }

    std::vector<uint8_t> StoredBytes(int32_t index, uint32_t offset, uint32_t count) const
    {
        // Each block takes BlockAreaSize bytes from BlockAreaStart. For example, index 0 with
        // offset 528 reads from BlockAreaStart + 528.
        return sim->Flash(BlockAreaStart + static_cast<uint32_t>(index) * BlockAreaSize + offset, count);
    }

    bool windowShown = false;
    bool portOpenAfter = true;
    std::string dataSize;
};

TEST_F(LoaderWorkflowTest, WithoutFontsTheImageCarriesTheFirmwareAndAnEmptyFontTable)
{
    // What an earlier run with fonts left behind.
    fonts->FontSize = 2000;
    // The stale count, size and base must all be reset to zero when fonts are left out.
    fonts->FontCount = 3;
    fonts->FontBase = 0xA600;
    Run(false, "/no/such/fonts.gly", [this](TLoaderWindow& w) { WriteBlock1(w, user); });

    EXPECT_TRUE(portUser.Messages.empty());
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(dataSize, "Размер данных: 9728");
    EXPECT_EQ(fonts->FontSize, 0);
    EXPECT_EQ(fonts->FontCount, 0);
    EXPECT_EQ(fonts->FontBase, 0);
    // With no fonts, byte 0 of the table holds a count of 0 and every other byte is 0xFF.
    EXPECT_EQ(fonts->FontTable[0], 0);
    EXPECT_TRUE(std::all_of(fonts->FontTable.begin() + 1, fonts->FontTable.end(), [](uint8_t b) { return b == 0xFF; }));

    BlockHeader stored = StoredHeader(0);
    // The first value is where a segment's bytes start and the second is their length. The
    // firmware takes 528..10255, the empty font segment starts right after at 528 + 9728 = 10256,
    // and the 32-byte table shares that start. The fourth descriptor is unused, all 0xFFFF.
    EXPECT_EQ(stored.Descriptor(0), (SegmentDescriptor{528, 9728, 0x8000}));
    EXPECT_EQ(stored.Descriptor(1), (SegmentDescriptor{10256, 0, 0}));
    EXPECT_EQ(stored.Descriptor(2), (SegmentDescriptor{10256, 32, 0xFF00}));
    EXPECT_EQ(stored.Descriptor(3), (SegmentDescriptor{0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(StoredBytes(0, 528, 9728), std::vector<uint8_t>(FirmwareImage.begin(), FirmwareImage.end()));
    EXPECT_FALSE(portOpenAfter);
}

TEST_F(LoaderWorkflowTest, WithFontsTheImageCarriesFontDataAndTheirTable)
{
    TempFolder folder;
    std::string file = folder.Write("three.gly", FontFile(3, 2000).Contents());
    Run(true, file, [this](TLoaderWindow& w) { WriteBlock1(w, user); });

    EXPECT_TRUE(portUser.Messages.empty());
    // 9728 firmware bytes plus 2000 font bytes give 11728.
    EXPECT_EQ(dataSize, "Размер данных: 11728");
    BlockHeader stored = StoredHeader(0);
    EXPECT_EQ(stored.Descriptor(0), (SegmentDescriptor{528, 9728, 0x8000}));
    EXPECT_EQ(stored.Descriptor(1), (SegmentDescriptor{10256, 2000, 0xA600}));
    // The table moves past the fonts: 10256 + 2000 = 12256.
    EXPECT_EQ(stored.Descriptor(2), (SegmentDescriptor{12256, 32, 0xFF00}));
    std::vector<uint8_t> table = StoredBytes(0, 12256, 32);
    std::vector<uint8_t> expected(32, 0xFF);
    // Byte 0 holds the font count, 3, and the three bytes after it follow; the rest stay 0xFF.
    expected[0] = 0x03;
    expected[1] = 0xA6;
    expected[2] = 0xA8;
    expected[3] = 0xAA;
    EXPECT_EQ(table, expected);
    EXPECT_EQ(StoredBytes(0, 10256, 2000),
              std::vector<uint8_t>(fonts->FontBuffer.begin(), fonts->FontBuffer.begin() + 2000));
    EXPECT_FALSE(portOpenAfter);
}

TEST_F(LoaderWorkflowTest, AnUnreadableFontFileStopsBeforeThePort)
{
    Run(true, "/no/such/fonts.gly");
    EXPECT_EQ(
        portUser.Messages,
        (std::vector<ShownBox>{
            {"Чтение шрифтов!", "Не удалось загрузить шрифты!\n/no/such/fonts.gly: файл не найден", TBoxKind::Error}}));
    EXPECT_FALSE(windowShown);
    // No request reached the wire, so the font read failed before the port was touched.
    EXPECT_TRUE(Requests().empty());
}

// The seam stands in for a device that is not a pseudo-terminal.
TEST_F(LoaderWorkflowTest, APlaceholderGoesToNoOtherDevice)
{
    TFirmware placeholder;
    placeholder.Placeholder = true;
    // Refuses the placeholder for every device name.
    link.SetPlaceholderPolicy([](const std::string&) { return false; });
    Run(false, "", {}, placeholder);
    ASSERT_EQ(portUser.Ids, std::vector<TMessageId>{TMessageId::PlaceholderRefused});
    EXPECT_FALSE(windowShown);
    EXPECT_TRUE(Requests().empty());

    // A real image goes to any device, and is what the window's image carries.
    TFirmware product = placeholder;
    product.Placeholder = false;
    // Filling with 0x3C lets the stored bytes be told apart from the embedded firmware.
    product.Image.fill(0x3C);
    portUser.Forget();
    Run(
        false, "", [this](TLoaderWindow& w) { WriteBlock1(w, user); }, product);
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(StoredBytes(0, 528, 9728), std::vector<uint8_t>(9728, 0x3C));
}

TEST_F(LoaderWorkflowTest, APortThatDoesNotOpenShowsNoWindow)
{
    // The port fails to open, so the user sees the error, no window appears and the port ends
    // closed.
    link.SetPortName("/dev/no-such-port");
    Run(false, "");
    EXPECT_EQ(
        portUser.Messages,
        (std::vector<ShownBox>{
            {"Ошибка",
             "Ошибка коммуникационного порта!\nПорт /dev/no-such-port не найден: проверьте, подключён ли адаптер, и выберите порт в списке.",
             TBoxKind::Error}}));
    EXPECT_FALSE(windowShown);
    EXPECT_FALSE(portOpenAfter);
}

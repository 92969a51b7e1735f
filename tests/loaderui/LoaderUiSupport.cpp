/*
 * Builds the fixture for the loader window tests and reads back what they check. SetUp seeds the
 * link, starts the simulated board, opens the link's port on the board's slave path and builds the
 * block image. PrepareStore then formats the store over that link and writes named copies of the
 * image, and Open shows the window on the same link and image. Row, Rows, Requests and
 * StoredHeader read the window's grid, the board's wire log and its flash. TearDown drops the
 * window before it closes the port.
 */
#include "tests/loaderui/LoaderUiSupport.h"

#include "loader/BlockStore.h"
#include "loaderui/TableGrid.h"
#include "serial/Serial.h"
#include <QApplication>


#include <algorithm>
#include <cstdio>

std::string Text(const QString& s) { return s.toStdString(); }

void LoaderWindowTest::SetUp()
{
    link.SeedRandom(11);
    StartBoard();
    // Nothing below works without the board, so a fatal failure in StartBoard ends SetUp here.
    if (HasFatalFailure()) return;
    link.SetPortName(sim->SlavePath());
    link.OpenLoaderPort(portUser);
    ASSERT_FALSE(link.LastFailure()) << PortErrorDetails(link.PortName(), link.LastFailure());
    ASSERT_TRUE(BuildBlockImage(*fonts, *image));
}

void LoaderWindowTest::TearDown()
{
    // The window was built on link, so it is destroyed before the port closes.
    form.reset();
    link.CloseLoaderPort();
}

void LoaderWindowTest::PrepareStore(std::initializer_list<int32_t> blocksWithData)
{
    ASSERT_TRUE(link.ConnectLoader(ConnectAttempts));
    ASSERT_TRUE(FormatLoader(link));
    TMaybeProblem status;
    LoaderDirectory directory;
    ASSERT_TRUE(ReadDirectory(link, status, &directory));
    ASSERT_FALSE(status) << ReasonOf(status);
    for (int32_t index : blocksWithData) {
        // A copy is named, so the fixture's image stays as built; index 1 is stored as "Блок 2".
        TBlockImage stored = *image;
        SetImageName(stored, "Блок " + std::to_string(index + 1));
        ASSERT_TRUE(WriteBlock(link, stored, index, directory));
    }
    // With the log cleared here, Requests reports only what the test's own actions send.
    sim->ClearWireLog();
}

TLoaderWindow& LoaderWindowTest::Open()
{
    form = std::make_unique<TLoaderWindow>(link, *image);
    // Events then run in 10 ms slices until the window reports Ready.
    form->show();
    while (!form->Ready()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return *form;
}

std::vector<std::string> LoaderWindowTest::Row(int block) const
{
    std::vector<std::string> cells;
    // Blocks count from 1 and grid rows from 0.
    for (int col = 0; col < form->BlockGrid->ColCount(); ++col)
        cells.push_back(Text(form->BlockGrid->Cell(col, block - 1)));
    return cells;
}

std::vector<std::vector<std::string>> LoaderWindowTest::Rows() const
{
    std::vector<std::vector<std::string>> rows;
    for (int block = 1; block <= form->BlockGrid->RowCount(); ++block) rows.push_back(Row(block));
    return rows;
}

std::vector<WireRecord> LoaderWindowTest::Requests() const
{
    std::vector<WireRecord> out;
    for (const WireRecord& r : sim->WireLog())
        if (r.FromProgram && !r.Raw && r.Valid) out.push_back(r);
    return out;
}

BlockHeader LoaderWindowTest::StoredHeader(int32_t index) const
{
    BlockHeader header;
    // Each block owns BlockAreaSize bytes from BlockAreaStart, and its header is the first
    // BlockHeaderSize of them.
    std::vector<uint8_t> bytes = sim->Flash(BlockAreaStart + static_cast<uint32_t>(index) * BlockAreaSize,
                                            BlockHeaderSize);
    std::copy(bytes.begin(), bytes.end(), header.Bytes.begin());
    return header;
}

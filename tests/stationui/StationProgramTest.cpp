// `flasher --station FILE`: a refused station file or job is said in a box (a desktop icon has no
// terminal) and ends the program with flasher-cli's status before any window opens; a good one
// opens the station window, and the program ends with the shift's status.
#include "tests/stationui/StationWindowFixture.h"

#include <QImage>
#include <QProcess>
#include <QTimer>

#include <fstream>

namespace {
struct TRefusedStation {
    const char* Name;
    const char* Text;   // the station file; none: no file
    int Status;
    const char* Said;   // a part of stderr
};

class StationProgramRefusal : public StationWindowTest, public testing::WithParamInterface<TRefusedStation> {};

int RunProgram(const QStringList& arguments, std::string& errors)
{
    QProcess program;
    program.start(QStringLiteral(FLASHER_PROGRAM), arguments);
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    errors = program.readAllStandardError().toStdString();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}
}   // namespace

TEST_P(StationProgramRefusal, SaysTheReasonInABoxAndExitsWithItsStatus)
{
    if (GetParam().Text) std::ofstream(Path("st.ini")) << GetParam().Text;
    std::ofstream(Path("short.bin")) << "not a firmware";
    bool opened = false;
    EXPECT_EQ(OpenStationWindow(Path("st.ini"), nullptr, [&](TStationWindow&) { opened = true; }), GetParam().Status);
    EXPECT_FALSE(opened);
    ASSERT_EQ(user.Boxes.size(), 1u);
    EXPECT_EQ(user.Boxes[0].Kind, TBoxKind::Error);
    EXPECT_NE(user.Boxes[0].Text.find(GetParam().Said), std::string::npos) << user.Boxes[0].Text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, StationProgramRefusal,
    testing::Values(TRefusedStation{"UnknownSection", "[Job]\n[Slot]\nA=/dev/ttyS0\n", 64, "st.ini:2: "},
                    TRefusedStation{"Missing", nullptr, 64, "st.ini"},
                    TRefusedStation{"FirmwareRefused", "[Job]\nFirmware=short.bin\n[Slots]\nA=/dev/ttyS0\n", 4, "short.bin"}),
    [](const testing::TestParamInfo<TRefusedStation>& info) { return info.param.Name; });
// clang-format on

// Lamps named in the file show the refused job red while its box is up, then go dark.
TEST_F(StationWindowTest, RefusedJobIsRedOnTheTowerWhileItIsSaid)
{
    std::ofstream(Path("short.bin")) << "not a firmware";
    std::ofstream(Path("st.ini")) << "[Job]\nFirmware=short.bin\n[Slots]\nA1=/dev/ttyS0\n"
                                  << "[Signals]\nSignalCommand=echo >>states.txt\n";
    EXPECT_EQ(OpenStationWindow(Path("st.ini"), nullptr, {}), 4);
    ASSERT_EQ(user.Boxes.size(), 1u);
    std::ifstream states(Path("states.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(states), {}), "red\noff\n");
}

// The shift's status is the command line's: a failed board's, once the window is closed.
TEST_F(StationWindowTest, ClosedWindowEndsWithTheShiftsStatus)
{
    WriteStation({"A1"});
    AddBoard("A1").AddFault({0xC9, 3, -1, FaultKind::Bad, 0});
    user.Answers = {TAnswer::Yes};   // "Закончить смену и закрыть окно станции?"
    int status = OpenStationWindow(Path("st.ini"), nullptr, [this](TStationWindow& shown) {
        QTimer::singleShot(0, &shown, [this] { Plug("A1"); });
        auto* look = new QTimer(&shown);
        QObject::connect(look, &QTimer::timeout, &shown, [&shown] {
            if (shown.Station().Counters().Failed > 0) shown.close();
        });
        look->start(20);
    });
    EXPECT_EQ(status, 2);
}

TEST_F(StationWindowTest, ProgramOpensTheStationWindow)
{
    WriteStation({"A1", "A2", "A3"});
    std::string errors;
    ASSERT_EQ(RunProgram({QStringLiteral("--station"), QString::fromStdString(Path("st.ini")),
                          QStringLiteral("--screenshot"), QString::fromStdString(Path("shot.png"))},
                         errors),
              0)
        << errors;
    QImage shot(QString::fromStdString(Path("shot.png")));
    EXPECT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 3 * 200) << "three tiles in a row";
}

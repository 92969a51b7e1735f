// The time left under the gauge against the clock: a board at the real line's pace, its replies
// late for a while in the middle of the firmware, and the time the job really took afterwards.
#include "tests/app/WindowFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <regex>

namespace {
using Steady = std::chrono::steady_clock;

double Since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

struct NoteAt {
    double Seconds;
    std::string Text;
};

// "осталось 1:05" in a note: 65; -1 without one.
double SecondsLeftIn(const std::string& note)
{
    static const std::regex left("осталось ([0-9]+):([0-9]{2})");
    std::smatch m;
    if (!std::regex_search(note, m, left)) return -1;
    return std::stod(m[1]) * 60 + std::stod(m[2]);
}

// At real time: the line's pace is the board's own, and so are the resets' pauses.
class TimeLeftTest : public WindowTest {
protected:
    TimeLeftTest() : WindowTest(1) {}

    void SetUp() override
    {
        SimOptions options;
        options.Pace = true;
        StartBoard(options);
        if (HasFatalFailure()) return;
        listedPorts = {sim->SlavePath()};
    }
};
}   // namespace

// Two firmware blocks answered 2.5 s late: the rate is the last few seconds', so once the bytes
// flow again the time left for the whole job (the verification to come included) is true again.
TEST_F(TimeLeftTest, AfterAStallTheWholeJobsTimeLeftIsTrueWithinAFifth)
{
    constexpr int LateFrom = 120;
    sim->AddFault({0xC9, LateFrom, 2, FaultKind::Late, 2500});
    Steady::time_point start = Steady::now();
    std::atomic<double> stallEnded = -1;
    std::atomic<int> written = 0;
    sim->SetWireListener([&](const WireRecord& r) {
        if (!r.FromProgram || r.Raw || r.Command() != 0xC9) return;
        if (++written == LateFrom + 2) stallEnded = Since(start);
    });
    TMainWindow& f = Open();
    std::vector<NoteAt> notes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::string text = f.NoteLabel->text().toStdString();
        if (notes.empty() || notes.back().Text != text) notes.push_back({Since(start), text});
    });
    watch.start(20);
    // The job's end: the gauge full for the last time (the verification's last block answered).
    double end = -1;
    QObject::connect(f.Gauge, &QProgressBar::valueChanged, [&](int value) {
        if (value == 100) end = Since(start);
    });
    f.ProgramClicked();
    watch.stop();
    ASSERT_EQ(user.Boxes,
              (std::vector<ShownBox>{{"Информация!", "Программирование завершено!", TBoxKind::Information}}));
    ASSERT_GT(stallEnded.load(), 0);

    ASSERT_GT(end, stallEnded.load());
    bool waitSaid = std::any_of(notes.begin(), notes.end(),
                                [](const NoteAt& n) { return n.Text.find("ждём ответа табло") != std::string::npos; });
    EXPECT_TRUE(waitSaid) << "the late replies were not said";

    // The first reading once the stall is out of the rate's few seconds.
    auto reading = std::find_if(notes.begin(), notes.end(), [&](const NoteAt& n) {
        return n.Seconds >= stallEnded + 3.5 && n.Seconds < end && SecondsLeftIn(n.Text) >= 0;
    });
    ASSERT_NE(reading, notes.end()) << "no time left said after the stall";
    double said = SecondsLeftIn(reading->Text);
    double real = end - reading->Seconds;
    std::printf("time left said %.0f s, real %.1f s (\"%s\")\n", said, real, reading->Text.c_str());
    EXPECT_LE(std::abs(said - real), 0.2 * real) << reading->Text;
    EXPECT_NE(reading->Text.find("этап"), std::string::npos) << reading->Text;
}

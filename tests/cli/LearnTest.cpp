// Sockets learnt by plugging: the station file's [Slots] rewritten and nothing else, and the
// learning itself over a fake sysfs tree that a scripted bench changes as the engineer would.
#include "cli/LearnCommand.h"
#include "station/SlotLearning.h"
#include "station/StationFile.h"
#include "tests/common/FakeUsbTree.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

// Each case passes a station file's text and the learnt label and socket pairs to WithSlots and
// compares the whole result, so a change to any byte outside the [Slots] values fails the case.
TEST(SlotsRewritten, OnlyTheSlotsValuesChangeAndNewOnesFollowTheLast)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::vector<std::pair<std::string, std::string>> Learnt;
        std::string Expected;
    };
    // The cases pin down these rules. A value is replaced in place, keeping its spacing and
    // trailing comment ("A1=/dev/ttyUSB0   ; left" becomes "A1=usb:1-1.2   ; left"). A label
    // matches whatever its case (a2). Comment lines and non-slot keys such as FlagAfter stay. New
    // labels go straight after the last slot line, ahead of a blank line. CRLF endings are reused.
    // A missing [Slots] section or a missing final line end is added.
    const Case cases[] = {
        {"values replaced, comments and other sections kept",
         "; bench 2\n[Job]\nSettle=500 ; ms\n[Slots]\nA1=/dev/ttyUSB0   ; left\n; spare\na2 = /dev/ttyUSB1\nFlagAfter=2\n"
         "[Record]\nLog=shift.jsonl\n",
         {{"A1", "usb:1-1.2"}, {"A2", "usb:1-1.3"}},
         "; bench 2\n[Job]\nSettle=500 ; ms\n[Slots]\nA1=usb:1-1.2   ; left\n; spare\na2 = usb:1-1.3\nFlagAfter=2\n"
         "[Record]\nLog=shift.jsonl\n"},
        {"new slots after the last slot line, CRLF kept",
         "[Slots]\r\nA1=usb:1-1.2\r\n\r\n[Record]\r\nLog=x\r\n",
         {{"A2", "usb:1-1.3"}, {"A3", "usb:1-1.4:1.0"}},
         "[Slots]\r\nA1=usb:1-1.2\r\nA2=usb:1-1.3\r\nA3=usb:1-1.4:1.0\r\n\r\n[Record]\r\nLog=x\r\n"},
        {"no [Slots] yet, no line end at the end",
         "[Job]\nSettle=0",
         {{"A1", "usb:2-1"}},
         "[Job]\nSettle=0\n[Slots]\nA1=usb:2-1\n"},
        {"a new file", "", {{"A1", "usb:2-1"}}, "[Slots]\nA1=usb:2-1\n"},
        {"an empty [Slots] at the end without a line end", "[Slots]", {{"A1", "usb:2-1"}}, "[Slots]\nA1=usb:2-1\n"},
    };
    for (const Case& c : cases) {
        // All the cases share one EXPECT_EQ, so the trace names the case that failed.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WithSlots(c.Text, c.Learnt), c.Expected);
    }
}

TEST(SlotsRewritten, NewLabelsFollowTheFilesOwn)
{
    // New labels continue the last label given: A2 leads to A3 and A4, and B7 before it is
    // ignored. A lower-case a2 gives a3. A label with no trailing number, Низ, gets 1, 2 appended.
    // With no labels at all, numbering starts from A1.
    EXPECT_EQ(NewSlotLabels({}, 3), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(NewSlotLabels({"B7", "A2"}, 2), (std::vector<std::string>{"A3", "A4"}));
    EXPECT_EQ(NewSlotLabels({"Верх", "a2"}, 1), (std::vector<std::string>{"a3"}));
    EXPECT_EQ(NewSlotLabels({"Низ"}, 2), (std::vector<std::string>{"Низ1", "Низ2"}));
    // SlotLabelsIn skips a leading byte-order mark, matches the section name whatever its case,
    // skips comment lines and FlagAfter, reads every [Slots] section (D comes from the second
    // one), and keeps a label whose value is empty.
    EXPECT_EQ(SlotLabelsIn("\xEF\xBB\xBF[slots]\nA1=x\n; B=y\nFlagAfter=3\n[Job]\nC=z\n[Slots]\nD=\n"),
              (std::vector<std::string>{"A1", "D"}));
}

namespace {
// A bench the engineer works by a script: each wait for a change does the script's next step to
// the fake tree; a script run out is Ctrl-C.
class LearningBench : public testing::Test {
protected:
    void SetUp() override
    {
        // A root hub and a hub at 1-1. The adapter at 1-1.1 is present before learning starts and
        // must never be given to a socket.
        tree.Hub("usb1", 480);
        tree.Hub("1-1", 480);
        tree.Adapter("1-1.1", {{"1.0", "ttyUSB9"}}, "KEPT");   // in its socket from the start: not learnt
    }
    void TearDown() override { fs::remove_all(dir); }

    TLearningBench Bench()
    {
        // Three callbacks: list the USB ttys now in the fake tree; wait for a change, which here
        // runs the script's next step and drops it, returning false once the script is empty, as a
        // Ctrl-C would; and record each line the learner says.
        return {[this] { return UsbTtysIn(tree.Roots()); },
                [this] {
            if (script.empty()) return false;
            script.front()();
            script.pop_front();
            return true;
                },
                [this](const std::string& line) { said.push_back(line); }};
    }
    // Adapters plugged by the script all share one serial, which differs from the one on the
    // adapter plugged in SetUp; the expected results name each socket by its USB path.
    void Plug(const std::string& node, const std::string& tty) { tree.Adapter(node, {{"1.0", tty}}, "A10KZ1XB"); }
    void Pull(const std::string& tty) { tree.Unplug(tty); }
    void Step(std::function<void()> step) { script.push_back(std::move(step)); }

    // dir is declared before tree, and members are initialised in declaration order, so the folder
    // exists before the tree is built inside it.
    fs::path dir = FreshTestFolder("learn-");
    TFakeUsbTree tree{dir};
    std::deque<std::function<void()>> script;
    std::vector<std::string> said;
};
}   // namespace

TEST_F(LearningBench, ASocketPluggedTwiceOrTwoAdaptersAtOnceAreRefused)
{
    // A1 is learnt at 1-1.2. For A2, first the same socket comes back, then two adapters appear in
    // a single step; each is refused with its own message. A2 is learnt only when ttyUSB2 is
    // replugged alone. Every success and every refusal is followed by "выньте адаптер" and, where
    // a socket is still unlearnt, a fresh prompt.
    Step([&] { Plug("1-1.2", "ttyUSB0"); });   // A1
    Step([&] { Pull("ttyUSB0"); });
    Step([&] { tree.Replug("ttyUSB0"); });   // A2: A1's socket again
    Step([&] { Pull("ttyUSB0"); });
    Step([&] {
        Plug("1-1.3", "ttyUSB1");
        Plug("1-1.4", "ttyUSB2");
    });   // A2: two at once
    Step([&] { Pull("ttyUSB1"); });
    Step([&] { Pull("ttyUSB2"); });
    Step([&] { tree.Replug("ttyUSB2"); });   // A2: the right one alone
    Step([&] { Pull("ttyUSB2"); });
    TSocketLearner learner(Bench());
    // Learn returns true once every label given has a socket.
    ASSERT_TRUE(learner.Learn({"A1", "A2"}));
    EXPECT_EQ(learner.Learnt(),
              (std::vector<std::pair<std::string, std::string>>{{"A1", "usb:1-1.2"}, {"A2", "usb:1-1.4"}}));
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Вставьте адаптер в гнездо A1",
                        "Гнездо A1: usb:1-1.2.",
                        "выньте адаптер",
                        "Вставьте адаптер в гнездо A2",
                        "Это гнездо (usb:1-1.2) уже назначено гнезду A1: вставьте адаптер в гнездо A2, не в A1.",
                        "выньте адаптер",
                        "Вставьте адаптер в гнездо A2",
                        "Появились сразу несколько адаптеров (usb:1-1.3, usb:1-1.4): не понять, какой из них в "
                        "гнезде A2. Выньте их и вставьте один.",
                        "выньте адаптер",
                        "Вставьте адаптер в гнездо A2",
                        "Гнездо A2: usb:1-1.4.",
                        "выньте адаптер",
                    }));
}

TEST_F(LearningBench, TheFileGetsTheLearntSocketsOrStaysAsItWas)
{
    // The file already holds A1, with a path that is to be replaced; its comments, other sections
    // and blank line must survive.
    const std::string text = "; line 3\n[Job]\nSettle=500\n\n[Slots]\nA1=/dev/serial/by-path/gone ; old\n";
    TStationOptions o;
    o.File = (dir / "line.station").string();
    std::ofstream(o.File) << text;
    o.NewSlots = 2;
    // Ctrl-C while A3 is awaited: nothing written.
    Step([&] { Plug("1-1.2", "ttyUSB0"); });
    Step([&] { Pull("ttyUSB0"); });
    EXPECT_EQ(RunLearn(o, Bench()), 130);
    EXPECT_EQ(FileText(o.File), text);
    EXPECT_EQ(said.back(), "Вставьте адаптер в гнездо A3");
    // The file's own slot and two new ones.
    o.NewSlots = 0;
    for (const char* tty : {"ttyUSB0"}) {
        Step([&, tty] { tree.Replug(tty); });
        Step([&, tty] { Pull(tty); });
    }
    ASSERT_EQ(RunLearn(o, Bench()), 0);
    // The third run adds A2 and A3 at 1-1.3 and 1-1.4. The expected text shows A1's old path
    // replaced with " ; old" kept, and the two new lines following it.
    o.NewSlots = 2;
    Step([&] { Plug("1-1.3", "ttyUSB1"); });
    Step([&] { Pull("ttyUSB1"); });
    Step([&] { Plug("1-1.4", "ttyUSB2"); });
    Step([&] { Pull("ttyUSB2"); });
    ASSERT_EQ(RunLearn(o, Bench()), 0);
    EXPECT_EQ(FileText(o.File),
              "; line 3\n[Job]\nSettle=500\n\n[Slots]\nA1=usb:1-1.2 ; old\nA2=usb:1-1.3\nA3=usb:1-1.4\n");
    TStationFile file;
    EXPECT_FALSE(ReadStationFile(o.File, file));
}

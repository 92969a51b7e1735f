// The sockets' wizard of the station window: it says each step, writes [Slots] once every slot is
// learnt, and a cancel leaves the file as it was. The bench is a fake sysfs tree that a script
// changes as the engineer would.
#include "stationui/LearnWizard.h"
#include "tests/common/FakeUsbTree.h"
#include "tests/common/TestFolder.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {
class LearnWizardTest : public testing::Test {
protected:
    void SetUp() override
    {
        tree.Hub("usb1", 480);
        tree.Hub("1-1", 480);
        std::ofstream(file) << text;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Each look for a change does the script's next step; once it has run out the bench stays as
    // it is (a pause each look), and `endless` says whether it then waits on or stops.
    TLearningBench Bench(bool endless)
    {
        return {[this] { return UsbTtysIn(tree.Roots()); },
                [this, endless] {
            std::function<void()> step;
            {
                std::lock_guard lock(mutex);
                if (!script.empty()) {
                    step = std::move(script.front());
                    script.pop_front();
                }
            }
            if (step) step();
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return step || endless;
                },
                {}};
    }

    fs::path dir = FreshTestFolder("learn-wizard-");
    fs::path file = dir / "line.station";
    const std::string text = "[Job]\nSettle=500 ; ms\n[Slots]\nA1=/dev/ttyUSB7\nA2=/dev/ttyUSB8\n";
    TFakeUsbTree tree{dir};
    std::mutex mutex;
    std::deque<std::function<void()>> script;
};
}   // namespace

TEST_F(LearnWizardTest, SaysEachStepAndWritesTheSlots)
{
    script = {[&] {
        tree.Adapter("1-1.2", {{"1.0", "ttyUSB0"}}, "S");
              },
              [&] { tree.Unplug("ttyUSB0"); },
              [&] {
        tree.Adapter("1-1.3", {{"1.0", "ttyUSB1"}}, "S");
    },
    [&] { tree.Unplug("ttyUSB1"); }};
    TLearnWizard wizard(file.string(), text, {"A1", "A2"}, Bench(true));
    wizard.show();
    wizard.Start();
    QTRY_VERIFY_WITH_TIMEOUT(wizard.Saved(), 10000);
    EXPECT_EQ(FileText(file), "[Job]\nSettle=500 ; ms\n[Slots]\nA1=usb:1-1.2\nA2=usb:1-1.3\n");
    EXPECT_EQ(wizard.Lines(), (QStringList{"Вставьте адаптер в гнездо A1", "Гнездо A1: usb:1-1.2.", "выньте адаптер",
                                           "Вставьте адаптер в гнездо A2", "Гнездо A2: usb:1-1.3.", "выньте адаптер"}));
    EXPECT_TRUE(wizard.Prompt().startsWith("Гнёзда записаны в")) << wizard.Prompt().toStdString();
}

TEST_F(LearnWizardTest, CancelledWhileASocketIsAwaitedLeavesTheFileAsItWas)
{
    script = {[&] { tree.Adapter("1-1.2", {{"1.0", "ttyUSB0"}}, "S"); }, [&] { tree.Unplug("ttyUSB0"); }};
    TLearnWizard wizard(file.string(), text, {"A1", "A2"}, Bench(true));
    wizard.show();
    wizard.Start();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.Prompt(), QString("Вставьте адаптер в гнездо A2"), 10000);
    wizard.findChild<QPushButton*>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(wizard.Prompt().startsWith("Прервано"), 10000);
    EXPECT_FALSE(wizard.Saved());
    EXPECT_EQ(FileText(file), text);
}

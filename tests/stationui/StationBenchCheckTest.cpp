// The station window before a shift: the machine's check (flasher-cli doctor's findings) in the job
// box, those that block a shift marked; and "Гнёзда…", which ends the shift for the sockets to be
// learnt anew.
#include "tests/stationui/StationWindowFixture.h"

#include <QLabel>
#include <QPushButton>

TEST_F(StationWindowTest, BenchFindingsShowInTheJobBoxBlockingOnesMarked)
{
    WriteStation({"A1"});
    TStationWindow& w = Open(false);
    struct Case {
        std::vector<TFinding> Findings;
        bool Shown;
        std::vector<std::string> Has, HasNot;
    };
    TFinding fine{"access", TFindingLevel::Fine, "Порты открываются", {}, {}};
    TFinding note{"serial", TFindingLevel::Note, "Адаптеры без серийного номера: usb:1-1.2", "не различить", "Выучите гнёзда"};
    TFinding blocking{"modemmanager", TFindingLevel::Blocking, "ModemManager работает", "он открывает порты", "Остановите его"};
    // Fine findings alone hide the label, and their text never appears. A note shows as "заметка:"
    // with summary, reason and advice joined as "summary: reason. advice.". A blocking finding is
    // marked МЕШАЕТ in bold, and МЕШАЕТ appears only when a blocking finding is present.
    for (const Case& c : std::vector<Case>{
             {{fine}, false, {}, {"Порты открываются"}},
             {{fine, note}, true, {"заметка: Адаптеры без серийного номера: usb:1-1.2: не различить. Выучите гнёзда."},
              {"Порты открываются", "МЕШАЕТ"}},
             {{note, blocking}, true, {"заметка: ", "<b>", "МЕШАЕТ</span></b>: ModemManager работает: он открывает порты."},
              {}},
         }) {
        w.ShowBenchFindings(c.Findings);
        std::string text = Text(w.BenchLabel->text());
        EXPECT_EQ(w.BenchLabel->isVisibleTo(&w), c.Shown) << text;
        for (const std::string& part : c.Has) EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
        for (const std::string& part : c.HasNot) EXPECT_EQ(text.find(part), std::string::npos) << part << " in " << text;
    }
}

TEST_F(StationWindowTest, LearningEndsTheShiftFirst)
{
    WriteStation({"A1"});
    TStationWindow& w = Open();
    EXPECT_FALSE(w.LearnWanted());
    // The click both records that learning is wanted and closes the window, so the shift ends
    // before the sockets are learnt.
    w.LearnButton->click();
    EXPECT_TRUE(w.LearnWanted());
    EXPECT_FALSE(w.isVisible()) << "the window closed for the learning";
}

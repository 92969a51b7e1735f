// Takes the pictures of the station window for the documentation: a bench of eight slots in the
// states a shift shows at once (empty, a board just plugged in, two at work, passed, failed, pulled
// out mid-job), drawn from the views the station would give; no board is needed. With --sixteen,
// two benches of eight and the states a shift's start adds (a board found in its slot, a port held
// by another program), the window sized as it sizes itself to the screen it is shown on.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/station-window-shot docs/images/station-window.png
//   xvfb-run -a -s "-screen 0 1366x768x24" build/bin/station-window-shot --sixteen docs/images/station-window-16.png
#include "firmware/Firmware.h"
#include "station/JobLock.h"
#include "station/Station.h"
#include "station/StationFile.h"
#include "station/StationJob.h"
#include "stationui/StationWindow.h"
#include "widgets/Translation.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>

// Under the sanitizers: the X11 platform plugin's D-Bus library keeps a buffer to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so"; }

namespace {
constexpr const char* ReplugNote = "Плата не будет записана снова, пока её не извлекут и не вставят в гнездо.";

// The built-in image as a firmware file with the product's name, as a bench would have it.
std::string WriteFirmwareFile(const QTemporaryDir& folder)
{
    std::string path = QDir(folder.path()).filePath(QStringLiteral("tablo-3.00.bin")).toStdString();
    const TFirmware& firmware = EmbeddedFirmware();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(firmware.Fixed.data()),
               static_cast<std::streamsize>(firmware.Fixed.size()));
    file.write(reinterpret_cast<const char*>(firmware.Image.data()),
               static_cast<std::streamsize>(firmware.Image.size()));
    return path;
}

// A bench of rows of four sockets (two rows, or four), read as the station file's text would be.
TStationFile Bench(const std::string& firmware, int count)
{
    std::string text = "[Job]\nFirmware=" + firmware + "\nLoaderBlock=1\nLoaderName=Табло 3.00\n" +
                       "FirmwareSha256=" + FirmwareFileSha256(EmbeddedFirmware()) +
                       "\nOperator=Иванова А. С.\nBatch=2026-12/07\n[Slots]\n";
    for (int i = 0; i < count; ++i)
        text += std::string(1, static_cast<char>('A' + i / 4)) + std::to_string(1 + i % 4) +
                "=/dev/serial/by-path/pci-0000:00:14.0-usb-0:" + std::to_string(1 + i / 4) + "." +
                std::to_string(1 + i % 4) + ":1.0-port0\n";
    TStationFile file;
    int32_t line = 0;
    if (TMaybeProblem bad = ParseStationText(text, "/srv/flasher", file, line))
        std::fprintf(stderr, "the bench's station file: %d: %s\n", line, bad->Reason().c_str());
    file.Path = "/srv/flasher/участок-1.ini";
    return file;
}

TBoardRecord Record(TOutcome outcome, const char* end, double seconds, const std::string& text)
{
    TBoardRecord record;
    record.Outcome = outcome;
    record.StartUtc = record.EndUtc = std::string("2026-12-11T") + end + "Z";
    record.Seconds = seconds;
    record.Text = text;
    return record;
}

void ShowShift(TStationWindow& window)
{
    std::vector<TSlotView> views = window.Station().Slots();
    const std::string passed = "Программирование завершено!\nБлок №1 записан: «Табло 3.00».";
    // A1: empty again after a good board.
    views[0].Lines = TextLines(passed);
    views[0].HasResult = true;
    views[0].Last = Record(TOutcome::Done, "11:52:08", 9.4, passed);
    // A2: a board just plugged in, its port settling.
    views[1].State = TSlotState::Settling;
    // A3, A4: at work.
    views[2].State = TSlotState::Working;
    views[2].Step = "Программирование";
    views[2].Percent = 42;
    views[2].Rate = 1190;
    views[2].SecondsLeft = 12;   // the whole job's: the verification to come included
    views[2].Phase = 1;
    views[2].Phases = 2;
    views[3].State = TSlotState::Working;
    views[3].Step = "Сверка";
    views[3].Percent = 87;
    views[3].Rate = 1210;
    views[3].SecondsLeft = 1;
    views[3].Phase = 2;
    views[3].Phases = 2;
    views[3].HasResult = true;
    views[3].Last = Record(TOutcome::Done, "11:51:40", 9.2, passed);
    // B1: passed, still in its slot.
    views[4].State = TSlotState::Passed;
    views[4].Lines = TextLines(passed);
    views[4].HasResult = true;
    views[4].Last = Record(TOutcome::Done, "11:53:02", 9.3, passed);
    // B2: failed: the board's own verdict, then what the station does with it.
    std::string failed = std::string("Программирование было выполнено с ошибками!\nПовторите запись программы; если "
                                     "ошибка повторится, память табло неисправна.\n") +
                         ReplugNote;
    views[5].State = TSlotState::Failed;
    views[5].Lines = TextLines(failed);
    views[5].HasResult = true;
    views[5].Last = Record(TOutcome::BoardBad, "11:52:47", 9.6, failed);
    // B3: pulled out while it was written.
    std::string pulled =
        "Плата извлечена во время работы: Программирование, 63%.\n"
        "Если запись программы уже началась, табло осталось без рабочей программы: вставьте плату снова.";
    views[6].State = TSlotState::Failed;
    views[6].Lines = TextLines(pulled);
    views[6].HasResult = true;
    views[6].Last = Record(TOutcome::LinkLost, "11:53:10", 6.1, pulled);
    // Each slot's boards this shift; B2 failed three in a row.
    const TSlotTally tallies[] = {{8, 0, 0, false}, {7, 1, 0, false}, {7, 0, 0, false}, {8, 0, 0, false},
                                  {8, 0, 0, false}, {4, 3, 3, true},  {7, 1, 1, false}, {8, 0, 0, false}};
    for (size_t slot = 0; slot < views.size(); ++slot) views[slot].Tally = tallies[slot % 8];
    // B4: no board yet.
    if (views.size() >= 16) {
        // C and D as A and B, but for a board found in its slot at the start and a port held.
        for (size_t slot = 8; slot < 16; ++slot) {
            std::string label = views[slot].Label, socket = views[slot].Socket;
            views[slot] = views[slot - 8];
            views[slot].Label = label;
            views[slot].Socket = socket;
        }
        views[9].State = TSlotState::Present;
        views[9].Lines = TextLines("Плата была в гнезде при запуске станции и не записана.\nЧтобы записать её, "
                                   "извлеките плату и вставьте снова.");
        views[15].State = TSlotState::Busy;
        views[15].Lines = TextLines(
            "Порт не освободился за 2,0 с: он занят другой программой.\nЕго держит "
            "ModemManager, процесс 612.\nЗакройте программу, что держит порт, затем извлеките плату и вставьте "
            "снова: плата не записана.");
    }
    for (size_t slot = 0; slot < views.size(); ++slot) window.ShowSlot(slot, views[slot]);

    TStationCounters counters;
    counters.Passed = 57;
    counters.Failed = 5;
    counters.ShiftSeconds = 5400;
    window.ShowCounters(counters);
}
}   // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallQtTranslation(app);
    bool sixteen = argc == 3 && std::string(argv[1]) == "--sixteen";
    if (argc != 2 && !sixteen) {
        std::fprintf(stderr, "usage: %s [--sixteen] FILE.png\n", argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    TStationFile file = Bench(WriteFirmwareFile(folder), sixteen ? 16 : 8);
    auto job = std::make_unique<TStationJob>();
    if (TMaybeProblem refused = job->Load(file.Job)) {
        std::fprintf(stderr, "the job was refused: %s\n", refused->Reason().c_str());
        return 1;
    }
    TStationWindow window(std::move(file), std::move(job));
    window.show();
    ShowShift(window);
    window.StatusLabel->setText(QString::fromUtf8("Станция работает: вставляйте платы в гнёзда."));
    QApplication::processEvents();
    const char* picture = argv[argc - 1];
    bool ok = window.grab().save(QString::fromLocal8Bit(picture), "PNG");
    if (!ok) std::fprintf(stderr, "cannot write %s\n", picture);
    return ok ? 0 : 1;
}

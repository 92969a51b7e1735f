// Takes the pictures of the main window at work for the documentation: programming a simulated
// board at the line's pace, grabbed mid-transfer (the rate and time left under the gauge), while
// a block the board did not answer is sent again, or past a few late replies halfway through the
// firmware (the whole job's time left, the verification to come included).
//   xvfb-run -a build/bin/main-window-work-shot transfer docs/images/main-window-transfer.png
//   xvfb-run -a build/bin/main-window-work-shot retry docs/images/main-window-retry.png
//   xvfb-run -a build/bin/main-window-work-shot job docs/images/main-window-job.png
#include "app/MainWindow.h"
#include "board/BoardLink.h"
#include "firmware/Firmware.h"
#include "loader/LoaderLink.h"
#include "sim/BoardSim.h"
#include "util/Settings.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <string>

// Under the sanitizers: the X11 platform plugin's D-Bus library keeps a buffer to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so"; }

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "transfer" && mode != "retry" && mode != "job") {
        std::fprintf(stderr, "usage: %s transfer|retry|job FILE.png\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    // The bytes at the line's pace and the program's own timing: the figures a technician sees.
    SimOptions options;
    options.Pace = true;
    TBoardSim sim(options);
    if (!sim.Start()) {
        std::fprintf(stderr, "simulated board: %s\n", sim.ErrorText().c_str());
        return 1;
    }
    if (mode == "retry") sim.AddFault({0xC9, 120, 2, FaultKind::Silent});
    if (mode == "job") sim.AddFault({0xC9, 100, 2, FaultKind::Late, 2500});
    SetMessageHandler([](QWidget*, const std::string&, const std::string&, TBoxKind) { return TAnswer::Ok; });

    TBoardLink board;
    TLoaderLink loader;
    TSettings settings;
    TMainWindow form(board, loader, settings, EmbeddedFirmware(), sim.SlavePath());
    form.show();
    bool saved = false;
    // The moment to take: a third of the transfer done, or the retry said.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QString note = form.NoteLabel->text();
        bool now = mode == "transfer" ? form.Gauge->value() >= 33 && note.contains("осталось")
                   : mode == "job"
                       ? form.Gauge->value() >= 70 && note.contains("этап 1 из 2") && note.contains("осталось")
                       : note.contains("попытка");
        if (saved || !now) return;
        saved = form.grab().save(file, "PNG");
        if (!saved) std::fprintf(stderr, "cannot write %s\n", argv[2]);
        watch.stop();
    });
    watch.start(10);
    QTimer::singleShot(0, &form, [&form] {
        form.ProgramClicked();
        form.close();
    });
    app.exec();
    sim.Stop();
    return saved ? 0 : 1;
}

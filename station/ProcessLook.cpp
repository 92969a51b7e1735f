/*
 * Returns a note for each program in the table that opens or takes new serial ports and is running
 * now, so the station can explain why a port was held at arrival.
 */
#include "station/ProcessLook.h"

#include <algorithm>

namespace {
struct TGrabber {
    const char* Program;
    const char* Note;
};

constexpr TGrabber Grabbers[] = {
    {"ModemManager",
     "Запущен ModemManager: он открывает каждый новый порт на несколько секунд, станция ждёт его. Чтобы он не "
     "трогал адаптеры, поставьте правило udev из пакета (ID_MM_DEVICE_IGNORE) или остановите его: sudo systemctl "
     "stop ModemManager."},
    {"brltty", "Запущен brltty: он забирает адаптеры CH340, CP210x и FTDI как брайлевские дисплеи, и порт исчезает "
               "через секунду после подключения. Если брайлевского дисплея нет: sudo apt remove brltty."},
};
}   // namespace

std::vector<std::string> PortGrabberNotes(const std::string& proc)
{
    std::vector<std::string> running = RunningPrograms(proc);
    std::vector<std::string> notes;
    // A program counts only when RunningPrograms lists its name exactly as written here, letter
    // case included; notes come out in table order.
    for (const TGrabber& grabber : Grabbers)
        if (std::find(running.begin(), running.end(), grabber.Program) != running.end()) notes.push_back(grabber.Note);
    return notes;
}

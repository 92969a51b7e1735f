// Windows: no ModemManager or brltty, no udev; what is said is each socket present or not.
#include "station/BenchCheck.h"

#include "station/PortWatch.h"

std::vector<TFinding> CheckMachine(const TBenchRoots&) { return {}; }

std::vector<TFinding> CheckSockets(const TBenchRoots&, const TStationFile& file)
{
    std::vector<TFinding> findings;
    for (const TSlotEntry& slot : file.Slots) {
        std::string what = "Гнездо «" + slot.Label + "» (" + slot.Port + ")";
        std::string device = PresentDevice(slot.Port);
        if (!device.empty())
            findings.push_back({"socket", TFindingLevel::Fine, what + ": адаптер есть, " + device, {}, {}});
        else
            findings.push_back({"socket", TFindingLevel::Note, what + ": адаптера сейчас нет",
                                "станция будет ждать его", "Если адаптер в гнезде, проверьте имя гнезда"});
    }
    return findings;
}

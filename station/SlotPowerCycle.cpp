/*
 * Switches a slot's socket off and on after its adapter has dropped off during a job and stayed
 * away. The job's thread records where the adapter sits (JobStarted) and whether its port vanished
 * (JobEnded, through the atomic lost_). The watcher's thread polls Due, which starts a wait on
 * such a loss and reports true once afterMs_ ticks pass without the adapter returning. Announce
 * and Cycle then run on the slot's thread, and Cycle leaves its method's key under recordLock_ for
 * TakeForRecord.
 */
#include "station/SlotPowerCycle.h"

#include "serial/Clock.h"

#include <utility>

TSlotPowerCycle::TSlotPowerCycle(bool enabled, int32_t afterMs, TUsbRoots usb)
    : enabled_(enabled), afterMs_(afterMs), usb_(std::move(usb))
{
}

void TSlotPowerCycle::JobStarted(const std::string& port, const std::string& device)
{
    if (!enabled_) return;
    std::string node = UsbNodeOf(usb_, port);
    // The port's own USB place is preferred. The device's place is used only when the port names
    // none.
    node_ = node.empty() ? UsbNodeOf(usb_, device) : node;
}

void TSlotPowerCycle::JobEnded(bool portGone)
{
    // Only a job that lost its port marks a loss. The watcher takes the mark at its next Due.
    if (enabled_ && portGone) lost_ = true;
}

bool TSlotPowerCycle::Due(bool present, uint32_t now, int64_t& due)
{
    due = -1;
    // exchange takes each loss once. If the port is already back at that look, no wait starts.
    if (lost_.exchange(false) && !present) {
        waiting_ = true;
        lostAt_ = now;
    }
    if (!waiting_) return false;
    if (present) {   // back by itself
        waiting_ = false;
        return false;
    }
    // Unsigned subtraction keeps the wait right across a tick wrap. For example, with afterMs_
    // 30000 and 12000 ticks waited, due becomes 18000 and the result is false.
    uint32_t waited = now - lostAt_;
    if (waited < static_cast<uint32_t>(afterMs_)) {
        due = afterMs_ - waited;
        return false;
    }
    waiting_ = false;
    return true;
}

std::vector<std::string> TSlotPowerCycle::Announce() const
{
    std::string socket = node_.empty() ? std::string() : " (" + std::string(UsbSocketPrefix) + node_ + ")";
    return {"Адаптер пропал во время работы и не вернулся за " + std::to_string(afterMs_ / 1000) + " с.",
            "Гнездо" + socket + " выключается и включается снова."};
}

std::vector<std::string> TSlotPowerCycle::Cycle()
{
    // The off pause of OffMs is given to CyclePortPower as the step between switching off and on.
    TPortPowerResult result =
        CyclePortPower(PortPowerPlan(usb_, node_), [] { Clock::Sleep(OffMs); });
    {
        std::lock_guard guard(recordLock_);
        forRecord_ = PortPowerMethodKey(result.Method);
    }
    if (result.Method == TPortPowerMethod::None)
        return {"Гнездо не удалось выключить и включить: " + result.Problem + ".",
                "Выньте адаптер и вставьте снова."};
    std::vector<std::string> lines = {std::string("Гнездо выключено и включено снова: ") +
                                      PortPowerMethodText(result.Method) + "."};
    if (!result.Problem.empty()) lines.push_back("Включить снова не удалось: " + result.Problem + ".");
    lines.push_back("Если адаптер не появится, выньте его и вставьте снова.");
    return lines;
}

std::string TSlotPowerCycle::TakeForRecord()
{
    std::lock_guard guard(recordLock_);
    // The key is handed out once. A second call before the next Cycle returns an empty string.
    return std::exchange(forRecord_, {});
}

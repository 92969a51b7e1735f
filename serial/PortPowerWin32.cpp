// Windows: no hub's port is switched from here.
#include "serial/PortPower.h"

// No USB place is found for any port here, so callers see the port as not on USB.
std::string UsbNodeOf(const TUsbRoots&, const std::string&) { return {}; }

TPortPowerPlan PortPowerPlan(const TUsbRoots&, const std::string& node)
{
    TPortPowerPlan plan;
    plan.Node = node;
    plan.Reason = "на Windows питание порта отсюда не переключается";
    return plan;
}

// The plan always has Method None, so its Reason is handed back and nothing is switched.
TPortPowerResult CyclePortPower(const TPortPowerPlan& plan, const std::function<void()>&)
{
    return {TPortPowerMethod::None, plan.Reason};
}

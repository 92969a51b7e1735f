/*
 * Gives each power-switching method two names: the Russian words shown to the user and a short key
 * for the record.
 */
#include "serial/PortPower.h"

const char* PortPowerMethodText(TPortPowerMethod method)
{
    switch (method) {
    case TPortPowerMethod::None: return "нечем";
    case TPortPowerMethod::HubPort: return "питание порта хаба";
    case TPortPowerMethod::HubRequest: return "питание порта хаба (запрос хабу)";
    case TPortPowerMethod::Authorized: return "отключение адаптера (authorized)";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return "";
}

const char* PortPowerMethodKey(TPortPowerMethod method)
{
    switch (method) {
    case TPortPowerMethod::None: return "none";
    case TPortPowerMethod::HubPort: return "hub-port";
    case TPortPowerMethod::HubRequest: return "hub-request";
    case TPortPowerMethod::Authorized: return "authorized";
    }
    return "";
}

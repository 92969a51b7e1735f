/*
 * Builds the user's messages about a port: a failed open from the port's own details with the
 * system's reason beside them, a vanished adapter, and a slow adapter's cost. The two Say
 * functions show a message through the dialogue only when its condition holds.
 */
#include "serial/PortNotes.h"

TMessage PortErrorMessageFor(const TComPort& port)
{
    // An empty name fails with our own words, not the system's.
    std::string systemText = port.PortName().empty() ? "" : ReasonOf(port.LastFailure());
    return PortErrorMessage(PortErrorDetails(port), systemText);
}

TMessage PortGoneMessage(const std::string& portName)
{
    // With an empty name nothing is inserted, so the sentence reads without a name and without a
    // double space.
    std::string port = portName.empty() ? "" : " " + portName;
    return {TMessageId::PortGone, "Нет порта!",
            "Адаптер или его порт" + port +
                " исчез из системы: проверьте кабель. После повторного подключения выберите порт заново.",
            TBoxKind::Error};
}

bool SayIfPortGone(const TComPort& port, const std::string& portName, TUserDialogue& ui)
{
    if (!port.Gone()) return false;
    ui.ShowMessage(PortGoneMessage(portName));
    return true;
}

void SayIfSlowAdapter(const TComPort& port, const std::string& portName, int32_t exchanges, TUserDialogue& ui)
{
    std::string text = SlowAdapterText(portName, port.Latency(), exchanges);
    if (!text.empty()) ui.ShowMessage({TMessageId::SlowAdapter, "Медленный адаптер", text, TBoxKind::Information});
}

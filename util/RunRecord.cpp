/*
 * Builds one run-log JSON line from a run's facts and one board's end, adding the computer's host
 * name and the outcome's exit status.
 */
#include "util/RunRecord.h"

#include "util/ExitStatus.h"
#include "util/HostName.h"

TJsonLine RunRecord(const TRunFacts& facts, const TRunEnd& end)
{
    TJsonLine line;
    line.Add("time", end.Time).Add("host", HostName()).Add("command", facts.Command).Add("port", end.Port);
    line.Add("usb_serial", end.UsbSerial);
    line.Add("firmware_sha256", facts.FirmwareSha256).Add("fonts_sha256", facts.FontsSha256);
    line.Add("exit", ExitStatus(end.Outcome)).Add("text", end.Text).Add("seconds", end.Seconds);
    return line;
}

/*
 * Carries out the board link's single commands: each sends a fixed-length packet, code first and
 * zeros after, on the board port and waits a set time for a text or binary reply. OpenConnection
 * chains them: open the port, reset and pause (or ask for the board to be switched on), break in
 * with a byte burst and a ping, then read the loader version. LoaderVersionGate then sends the two
 * preamble commands for loaders from version 4 on. waitsTo_ is set only between OpenBoardPort and
 * CloseBoardPort, so retry notices from block transfers reach the dialogue only while the port is
 * open. random_ supplies the random bytes of the reset command.
 */
#include "board/BoardLink.h"

#include "firmware/Firmware.h"
#include "serial/Clock.h"
#include "serial/PortNotes.h"
#include "serial/Serial.h"
#include "serial/TwoWireBus.h"
#include "util/Dialogue.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {
// All four are milliseconds: the wait for "RSTOK", the pause while a reset board restarts, how
// long the break-in burst lasts, and the quiet after it.
constexpr int32_t ResetReplyTimeout = 3000;
constexpr int32_t ResetPause = 3500;
constexpr int32_t BurstLength = 2000;
constexpr int32_t BurstQuiet = 2000;

// A command of `length` payload bytes: the code, then zeros.
std::vector<uint8_t> Command(uint8_t code, size_t length)
{
    // `length` must be at least 1, since the code goes into p[0].
    std::vector<uint8_t> p(length, 0);
    p[0] = code;
    return p;
}
}   // namespace

// twoWire_ keeps a reference to *busPort_, which the member order creates before it.
TBoardLink::TBoardLink(std::string portName, PacketTrace trace)
    : boardPort_(std::make_unique<TComPort>(false, true)), busPort_(std::make_unique<TComPort>(false, true)),
      twoWire_(std::make_unique<TTwoWireBus>(*busPort_)), portName_(std::move(portName))
{
    random_.SeedFromClock();
    boardPort_->SetTrace(std::move(trace));
}

// The bus goes before the port it was built on.
TBoardLink::~TBoardLink()
{
    twoWire_.reset();
    boardPort_.reset();
    busPort_.reset();
}

bool TBoardLink::Send(std::span<const uint8_t> payload)
{
    return boardPort_->SendPacket(payload.data(), static_cast<int32_t>(payload.size()));
}

bool TBoardLink::ExpectText(const char* expected, int32_t timeout)
{
    std::string text;
    // True only when a packet arrives within `timeout` and its text equals `expected` exactly.
    return boardPort_->WaitPacketText(text, timeout) && text == expected;
}

// Sends 0xD0 and waits for its reply, up to `maximum` bytes.
bool TBoardLink::RequestVersion(uint8_t* reply, int32_t maximum, int32_t& count)
{
    Send(Command(0xD0, 8));
    return boardPort_->WaitPacket(reply, maximum, ShortReplyTimeout, count);
}

void TBoardLink::OpenBoardPort(bool showErrors, TUserDialogue& ui)
{
    waitsTo_ = &ui;
    boardPort_->Open(portName_);
    if (showErrors && boardPort_->LastFailure()) ui.ShowMessage(PortErrorMessageFor(*boardPort_));
}

void TBoardLink::CloseBoardPort()
{
    // Opening an empty name closes the port; clearing waitsTo_ keeps SayRetry silent afterwards.
    boardPort_->Open("");
    waitsTo_ = nullptr;
}

bool TBoardLink::ResetBoard()
{
    std::vector<uint8_t> p = Command(0x12, 6);
    // The reset command is 0x12 followed by five random bytes.
    for (size_t i = 1; i < p.size(); ++i) p[i] = random_.Byte();
    Send(p);
    return ExpectText("RSTOK", ResetReplyTimeout);
}

bool TBoardLink::PingBoard()
{
    Send(Command(0xC8, 8));
    return ExpectText("OK!", ShortReplyTimeout);
}

bool TBoardLink::ConnectBoard()
{
    std::array<uint8_t, 1024> burst;
    // The burst is written in 1024-byte chunks until BurstLength has passed or the port halts. The
    // text that arrived meanwhile is then read and dropped, and the port is purged after the quiet
    // pause, so the ping sees only its own "OK!".
    burst.fill(0x5C);
    boardPort_->Purge();
    TWaitTimer burstTimer;
    burstTimer.Start(BurstLength);
    do {
        boardPort_->WriteRaw(burst.data(), static_cast<int32_t>(burst.size()));
    } while (!burstTimer.Expired() && !boardPort_->Halted());
    std::string stale;
    boardPort_->GetPacketText(stale);
    boardPort_->Pause(BurstQuiet);
    boardPort_->Purge();
    return PingBoard();
}

bool TBoardLink::ReadLoaderVersionText(std::string& version)
{
    version.clear();
    Send(Command(0xD0, 8));
    std::string text;
    // The reply must be exactly a tab and two characters: "\t41" becomes "4.1".
    if (!boardPort_->WaitPacketText(text, ShortReplyTimeout) || text.size() != 3 || text[0] != '\t') return false;
    version = std::string(1, text[1]) + "." + text[2];
    return true;
}

bool TBoardLink::ReadLoaderVersion(int32_t& major, int32_t& minor)
{
    major = minor = 0;
    uint8_t reply[8];
    int32_t count = 0;
    if (!RequestVersion(reply, sizeof reply, count) || count != 3 || reply[0] != 0x09) return false;
    // Subtracting 48 turns ASCII digits into numbers: '4' and '1' give major 4, minor 1.
    major = reply[1] - 48;
    minor = reply[2] - 48;
    return true;
}

bool TBoardLink::SendPreamble(const TFirmware& firmware)
{
    // The payload is 0xD5 followed by the firmware's Fixed bytes.
    std::vector<uint8_t> p = Command(0xD5, 1 + firmware.Fixed.size());
    std::copy(firmware.Fixed.begin(), firmware.Fixed.end(), p.begin() + 1);
    Send(p);
    return ExpectText("OK!", ShortReplyTimeout);
}

bool TBoardLink::FirmwareAllowed(const TFirmware& firmware) const
{
    return FirmwareMayGoTo(firmware.Placeholder, portName_, mayTakePlaceholder_);
}

bool TBoardLink::ConfirmPreamble()
{
    Send(Command(0xD6, 16));
    return ExpectText("OK!", ShortReplyTimeout);
}

bool TBoardLink::StartBoard()
{
    Send(Command(0xCD, 8));
    return true;
}

bool TBoardLink::ReadConfigBlock(uint8_t* dest, int32_t lastIndex, int32_t block)
{
    std::vector<uint8_t> p = Command(0xD1, 8);
    // The byte (block * 32) & 0xE0 selects a 32-byte piece: blocks 0 to 7 give 0x00 to 0xE0, and
    // block 8 wraps to 0x00. Then min(lastIndex + 1, 32) bytes are copied, so lastIndex 9 copies
    // 10.
    p[1] = static_cast<uint8_t>((block * 32) & 0xE0);
    Send(p);
    uint8_t reply[65];
    int32_t count = 0;
    if (!boardPort_->WaitPacket(reply, sizeof reply, ShortReplyTimeout, count) || count != 33 || reply[0] != 0x02)
        return false;
    int32_t n = std::min(lastIndex + 1, 32);
    for (int32_t i = 0; i < n; ++i) dest[i] = reply[1 + i];
    return true;
}

bool TBoardLink::ConnectBoardOrReport(TUserDialogue& ui)
{
    ui.ShowWait({TWaitId::BreakIn, "Соединение с табло: вход в программатор…"});
    if (ConnectBoard()) return true;
    CloseBoardPort();
    ui.ShowMessage({TMessageId::NoBoard, "Попытка соединения!",
                    "Не удалось соединиться с табло!\nПроверьте, что табло включено, кабель подключён и выбран порт " +
                        portName_ + ".",
                    TBoxKind::Error});
    SayIfPortGone(ui);
    return false;
}

TConnect TBoardLink::OpenConnection(TUserDialogue& ui, bool& versionRead)
{
    versionRead = false;
    OpenBoardPort(true, ui);
    // OpenBoardPort has already shown the port's error; closing here also clears waitsTo_.
    if (boardPort_->LastFailure()) {
        CloseBoardPort();
        return TConnect::PortFailed;
    }
    // A device gone during the reset needs no switching on: the break-in then fails at once.
    ui.ShowWait({TWaitId::Reset, "Соединение с табло: сброс…"});
    // After RSTOK the board gets ResetPause to restart. A reset that failed while the device is
    // still present means the board may be off, so the user is asked to switch it on before the
    // break-in.
    if (ResetBoard()) {
        ui.ShowWait({TWaitId::ResetPause, "Соединение с табло: табло перезапускается…"});
        boardPort_->Pause(ResetPause);
    } else if (!boardPort_->Gone())
        ui.ShowMessage({TMessageId::SwitchBoardOn, "Попытка соединения!", "Включите табло и нажмите \"OK\"!",
                        TBoxKind::Information});
    if (!ConnectBoardOrReport(ui)) return TConnect::NoBoard;
    std::string version;
    versionRead = ReadLoaderVersionText(version);
    // With no version text the line shows v1.0 and versionRead stays false.
    ui.SetVersion(versionRead ? "Загрузчик v" + version : "Загрузчик v1.0");
    return TConnect::Connected;
}

TLinkResult TBoardLink::LoaderVersionGate(const TFirmware& firmware)
{
    int32_t major = 0, minor = 0;
    if (!ReadLoaderVersion(major, minor)) return TLinkResult::Lost;
    // Major 4 and above must pass both commands; major 3 or below returns Ok without sending them.
    if (major > 3 && !(SendPreamble(firmware) && ConfirmPreamble())) return TLinkResult::Lost;
    return TLinkResult::Ok;
}

void TBoardLink::FillRandom(std::span<uint8_t> bytes)
{
    // Seeding anew from the clock on each call gives each RAM test its own pattern.
    random_.SeedFromClock();
    for (uint8_t& b : bytes) b = random_.Byte();
}

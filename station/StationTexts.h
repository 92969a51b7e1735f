// The station's texts and figures, formatted once for every sink: the window, the command line's
// live screen and lines, and those to come. Times on screen are local with their offset; records
// keep UTC.
#pragma once

#include "station/Station.h"
#include "station/StationRecorder.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Boards per hour is said once it means something: after BoardsPerHourBoards boards over at least
// BoardsPerHourMinSeconds, or after BoardsPerHourSeconds whatever the count.
constexpr int32_t BoardsPerHourBoards = 10;
constexpr double BoardsPerHourMinSeconds = 60;
constexpr double BoardsPerHourSeconds = 300;
bool BoardsPerHourKnown(const TStationCounters& counters);
// "42,0", or "—" before it is known.
std::string BoardsPerHourText(const TStationCounters& counters);

// "Годных: 4  Брак: 1  Доля годных: 80,0%  Плат в час: 42,0", and "  Ждут отправки: N" while any wait;
// "  С первого раза: 75,0%" after the share of passed boards once a unit's first attempt has ended.
std::string FirstPassText(const TStationCounters& counters);
std::string CountersText(const TStationCounters& counters, size_t waiting);
// The bench's scanning on one line for a header: "Код «X» ждёт плату", "Гнездо A1 ждёт код платы",
// the operator a badge gave; empty when nothing waits.
std::string ScanWaitingText(const TScanNews& news);
// "годных 5, брак 2": the slot's boards this shift; empty before its first.
std::string TallyText(const TSlotTally& tally);
// "Сверка, этап 2 из 2": the step under way, with its stage in a job of several phases.
std::string SlotStepText(const TSlotView& view);
// "Ждём ответа платы: 2 с": a transfer under way that has not moved for `quietSeconds`, longer
// than a second and than three of its usual percent steps; empty otherwise.
std::string LateReplyText(const TSlotView& view, double quietSeconds);
// "последняя: годна 17:36:20 UTC+3": the slot's last board; empty before its first.
std::string LastResultText(const TSlotView& view);
// "годна, 4,2 с, версия 4.0": how a board ended, for a log.
std::string BoardResultLine(const TBoardRecord& record);
// "ВНИМАНИЕ: брак 3 раза подряд: проверьте адаптер и контакты гнезда"
std::string FlagLine(const TSlotTally& tally);
// What a log says when a good board ends a flagged slot's run of failures.
constexpr const char* FlagClearedLine = "Предупреждение снято: плата годна, брак подряд прервался.";
// "A1: годных 5, брак 2; проверьте адаптер и контакты гнезда" for each slot that had a board: the
// shift summary's lines under its first.
std::vector<std::string> SlotSummaryLines(const std::vector<TSlotView>& slots);
// A record's fate on one line: its lines joined (a failed hook's reason and its last output whole).
std::string NoticeLine(const TRecordNotice& notice);
// "пропущено событий: N (каждая плата есть в журнале смены)": a sink that fell behind.
std::string SkippedText(uint64_t events);
// "17:36:20": a moment in local time, for the time stamps of a log on screen.
std::string LocalClock(std::chrono::system_clock::time_point at);
// Lines joined by a space: a message or a reason on one line.
std::string JoinedLines(const std::vector<std::string>& lines);

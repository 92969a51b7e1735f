// Which board takes which unit code: the rules of scanning, without a thread or a port. A code
// scanned alone waits for the next board plugged into any slot (a board already waiting for one
// takes it first); a slot's label scanned first, or the slot's own scanner, sends it to that slot.
// A board never takes another's code: a code held by a board, or waiting for another slot, is
// refused; one that passed in this batch too, unless the job reprograms. The station's core
// (Station.cpp) holds one under its lock and asks it as scans come and boards start and end.
#pragma once

#include "station/StationFile.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

enum class TScanKind {
    Waiting,      // the code waits for the next board plugged into any slot
    Replaced,     // it took the place of a code that waited (Text names both)
    ForSlot,      // it went to Slot: chosen by its label just before, or read by that slot's scanner
    SlotChosen,   // a slot's label: the next code goes to Slot
    Badge,        // an operator's badge: Code is who
    Refused,      // not taken: Text says why
};

struct TScanAnswer {
    static constexpr size_t NoSlot = std::numeric_limits<size_t>::max();
    TScanKind Kind = TScanKind::Refused;
    std::string Code;
    size_t Slot = NoSlot;
    std::string Text;   // what the station says of it, in the interface's words
};

// A scan as the scanner sent it, its prefix and suffix taken off and blanks around trimmed. Empty,
// with `reason`, when it is no code: not UTF-8, control characters, too long, nothing left.
std::optional<std::string> CleanScan(const std::string& raw, const TUnitEntry& units, std::string& reason);

constexpr size_t MaxUnitCode = 100;

class TUnitPairing {
public:
    TUnitPairing(const TUnitEntry& units, std::vector<std::string> labels);

    // A scan (raw, as the scanner sent it) from the bench's scanners or the keyboard
    // (`scannerSlot` none) or a slot's own scanner; `batch` the batch being worked.
    TScanAnswer Scan(const std::string& raw, std::optional<size_t> scannerSlot, const std::string& batch);

    // Whether `raw` is for the station (a badge, a slot's label, or a code the job takes and its
    // pattern matches), not text typed fast into a field: the window's keyboard scanner asks.
    bool Claims(const std::string& raw) const;

    // A board in `slot` wants a code: in line after those that wanted one before it.
    void Want(size_t slot);
    // The code it takes now (its slot's own, else the one waiting when it is first in line);
    // empty while there is none. A code taken is held until Release.
    std::string Take(size_t slot);
    // The board in `slot` has ended or gone: its code is free, it wants none any more.
    void Release(size_t slot);

    // The code waiting for the next board; empty when none.
    std::string WaitingCode() const { return waiting_; }
    // The slot a label chose for the next code; NoSlot when none.
    size_t ChosenSlot() const { return chosen_; }

    // The attempt a board of `code` makes in `batch`: 1 + the records of that code before it.
    int32_t NextAttempt(const std::string& batch, const std::string& code) const;
    // A record of `code` in `batch` ended (passed or not): counted for the next attempt.
    void Count(const std::string& batch, const std::string& code, bool passed);
    bool PassedBefore(const std::string& batch, const std::string& code) const;

private:
    struct TTries {
        int32_t Records = 0;
        bool Passed = false;
    };
    std::optional<size_t> SlotOfLabel(const std::string& code) const;
    std::string Holder(const std::string& code) const;   // the slot's label that holds or awaits it
    TScanAnswer Place(const std::string& code, std::optional<size_t> slot);

    TUnitEntry units_;
    std::optional<std::regex> pattern_, badge_;
    std::vector<std::string> labels_;
    std::vector<std::string> slotCodes_;   // scanned for the slot, not taken yet
    std::vector<std::string> held_;        // taken by the slot's board
    std::deque<size_t> wanting_;
    std::string waiting_;
    size_t chosen_ = TScanAnswer::NoSlot;
    std::map<std::pair<std::string, std::string>, TTries> tries_;   // (batch, code)
};

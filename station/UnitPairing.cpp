/*
 * Pairs scanned unit codes with the bench's slots. Scan cleans a raw scan, recognises an operator
 * badge or a slot label, and checks the code against the unit pattern, the batch history and the
 * codes already held. It then places the code on a slot or as the single code waiting for any
 * slot. Slots call Take to claim a code and Release when their board is done, and Want queues
 * slots so the waiting code goes to the first of them. tries_, filled by Count, keeps the attempts
 * and a passed mark per batch and code.
 */
#include "station/UnitPairing.h"

#include "util/TextFormat.h"

#include <algorithm>

namespace {
// An empty pattern yields none; so does one that fails to compile, and Matches then treats it as
// matching nothing.
std::optional<std::regex> Compiled(const std::string& pattern)
{
    if (pattern.empty()) return std::nullopt;
    try {
        return std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        return std::nullopt;   // the file's parser refused it already
    }
}

bool Matches(const std::optional<std::regex>& pattern, const std::string& code)
{
    return pattern && std::regex_match(code, *pattern);
}

std::string Quoted(const std::string& code) { return "«" + code + "»"; }

// One leading STX and one trailing ETX go first, then the configured prefix and suffix at most
// once each, then blanks are trimmed. With prefix "U:", the framed scan "U:123" gives "123".
std::string Stripped(std::string text, const std::string& prefix, const std::string& suffix)
{
    // Framing bytes some scanners send around a code (STX ... ETX).
    if (!text.empty() && text.front() == '\x02') text.erase(0, 1);
    if (!text.empty() && text.back() == '\x03') text.pop_back();
    if (!prefix.empty() && text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    if (!suffix.empty() && text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.erase(text.size() - suffix.size());
    return TrimBlanks(text);
}
}   // namespace

std::optional<std::string> CleanScan(const std::string& raw, const TUnitEntry& units, std::string& reason)
{
    // The checks run in order: UTF-8, control bytes, empty, length. Control bytes are tested after
    // stripping, so framing bytes do not count, and the length limit is in bytes, not characters.
    if (!IsUtf8(raw)) {
        reason = "скан не в кодировке UTF-8: проверьте раскладку и кодировку сканера";
        return std::nullopt;
    }
    std::string code = Stripped(raw, units.ScannerPrefix, units.ScannerSuffix);
    if (std::any_of(code.begin(), code.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        reason = "скан с управляющими символами: проверьте настройку сканера";
        return std::nullopt;
    }
    if (code.empty()) {
        reason = "пустой скан";
        return std::nullopt;
    }
    if (code.size() > MaxUnitCode) {
        reason = "скан длиннее " + std::to_string(MaxUnitCode) + " байт";
        return std::nullopt;
    }
    return code;
}

// slotCodes_ and held_ get one entry per label, so each slot index passed to the other methods
// must be below labels_.size().
TUnitPairing::TUnitPairing(const TUnitEntry& units, std::vector<std::string> labels)
    : units_(units), pattern_(Compiled(units.Pattern)), badge_(Compiled(units.BadgePattern)),
      labels_(std::move(labels)), slotCodes_(labels_.size()), held_(labels_.size())
{
}

std::optional<size_t> TUnitPairing::SlotOfLabel(const std::string& code) const
{
    // Both sides go through SlotLabelKey rather than being compared as raw strings.
    for (size_t slot = 0; slot < labels_.size(); ++slot)
        if (SlotLabelKey(labels_[slot]) == SlotLabelKey(code)) return slot;
    return std::nullopt;
}

std::string TUnitPairing::Holder(const std::string& code) const
{
    // A code counts as held both once a slot has taken it and while it is only assigned to a slot
    // that has not yet called Take.
    for (size_t slot = 0; slot < labels_.size(); ++slot)
        if (held_[slot] == code || slotCodes_[slot] == code) return labels_[slot];
    return {};
}

TScanAnswer TUnitPairing::Scan(const std::string& raw, std::optional<size_t> scannerSlot, const std::string& batch)
{
    TScanAnswer answer;
    std::string reason;
    std::optional<std::string> cleaned = CleanScan(raw, units_, reason);
    if (!cleaned) {
        answer.Text = "Скан не принят: " + reason + ".";
        return answer;
    }
    const std::string& code = *cleaned;
    answer.Code = code;
    // A badge is recognised before the Wanted check, so it works even when unit codes are off, and
    // it changes no pairing state.
    if (Matches(badge_, code)) return {TScanKind::Badge, code, TScanAnswer::NoSlot, "Оператор: " + code + "."};
    if (!units_.Wanted()) {
        answer.Text = "Код " + Quoted(code) + " не нужен: задание станции не берёт коды плат (UnitCode=off).";
        return answer;
    }
    // A slot label selects a slot only when the scanner is not bound to one; the choice waits in
    // chosen_ for the next accepted code.
    if (std::optional<size_t> slot = SlotOfLabel(code); slot && !scannerSlot) {
        chosen_ = *slot;
        return {TScanKind::SlotChosen, code, *slot, "Гнездо " + labels_[*slot] + ": отсканируйте код платы."};
    }
    if (pattern_ && !Matches(pattern_, code)) {
        answer.Text = "Код " + Quoted(code) + " не принят: он не подходит к шаблону UnitPattern (" + units_.Pattern +
                      ").";
        return answer;
    }
    // Unless Reprogram is set, a code that already passed in this batch is refused; a code that
    // only ever failed may be tried again.
    if (!units_.Reprogram && PassedBefore(batch, code)) {
        answer.Text = "Код " + Quoted(code) + " не принят: код уже записан в этой партии.";
        return answer;
    }
    if (std::string holder = Holder(code); !holder.empty()) {
        answer.Text = "Код " + Quoted(code) + " не принят: он уже у платы в гнезде " + holder + ".";
        return answer;
    }
    std::optional<size_t> slot = scannerSlot;
    // A slot-bound scanner's slot wins. Otherwise a chosen slot is consumed once, so the code
    // after it goes to waiting again.
    if (!slot && chosen_ != TScanAnswer::NoSlot) slot = std::exchange(chosen_, TScanAnswer::NoSlot);
    return Place(code, slot);
}

TScanAnswer TUnitPairing::Place(const std::string& code, std::optional<size_t> slot)
{
    // A slot's code replaces the one it had before; without a slot, the single waiting code is
    // replaced. Only the waiting case changes the kind to Replaced, though both texts name the
    // code that was replaced.
    std::string& place = slot ? slotCodes_[*slot] : waiting_;
    std::string before = std::exchange(place, code);
    TScanAnswer answer{slot ? TScanKind::ForSlot : TScanKind::Waiting, code, slot.value_or(TScanAnswer::NoSlot), {}};
    answer.Text = slot ? "Код " + Quoted(code) + " — для платы в гнезде " + labels_[*slot] + "."
                       : "Код " + Quoted(code) + " ждёт плату: вставьте её в любое гнездо.";
    if (!before.empty()) {
        if (!slot) answer.Kind = TScanKind::Replaced;
        answer.Text += " Он заменил код " + Quoted(before) + ", отсканированный раньше.";
    }
    return answer;
}

bool TUnitPairing::Claims(const std::string& raw) const
{
    std::string reason;
    std::optional<std::string> code = CleanScan(raw, units_, reason);
    if (!code) return false;
    // Makes the same decisions as Scan up to the pattern check, but without the batch and holder
    // checks and without changing state. A slot label counts here regardless of the scanner.
    if (Matches(badge_, *code)) return true;
    if (!units_.Wanted()) return false;
    return SlotOfLabel(*code) || !pattern_ || Matches(pattern_, *code);
}

void TUnitPairing::Want(size_t slot)
{
    // Each slot is queued once, in the order in which it first asked.
    if (std::find(wanting_.begin(), wanting_.end(), slot) == wanting_.end()) wanting_.push_back(slot);
}

std::string TUnitPairing::Take(size_t slot)
{
    // A slot holding a code keeps getting the same code back until Release.
    if (!held_[slot].empty()) return held_[slot];
    std::string code;
    if (!slotCodes_[slot].empty()) code = std::exchange(slotCodes_[slot], {});
    else if (!waiting_.empty() && (wanting_.empty() || wanting_.front() == slot)) code = std::exchange(waiting_, {});
    if (code.empty()) return {};
    held_[slot] = code;
    // A slot that got its code leaves the wanting queue.
    wanting_.erase(std::remove(wanting_.begin(), wanting_.end(), slot), wanting_.end());
    return code;
}

void TUnitPairing::Release(size_t slot)
{
    // Drops the slot's claim and its place in the queue; a code assigned to the slot but not yet
    // taken stays in slotCodes_.
    held_[slot].clear();
    wanting_.erase(std::remove(wanting_.begin(), wanting_.end(), slot), wanting_.end());
}

int32_t TUnitPairing::NextAttempt(const std::string& batch, const std::string& code) const
{
    auto found = tries_.find({batch, code});
    // Returns the attempts so far plus one: a unit with two counted records gets attempt 3, and an
    // unknown one gets 1.
    return found == tries_.end() ? 1 : found->second.Records + 1;
}

void TUnitPairing::Count(const std::string& batch, const std::string& code, bool passed)
{
    TTries& tries = tries_[{batch, code}];
    ++tries.Records;
    // The passed mark sticks: once any record passed, later failures keep it true.
    tries.Passed |= passed;
}

bool TUnitPairing::PassedBefore(const std::string& batch, const std::string& code) const
{
    auto found = tries_.find({batch, code});
    return found != tries_.end() && found->second.Passed;
}

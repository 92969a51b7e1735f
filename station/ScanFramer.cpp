/*
 * Splits scanner bytes into scans at CR, LF or TAB, dropping empty pieces, and hands out a half
 * scan as cut short once ScanSilenceMs passes since its last byte.
 */
#include "station/ScanFramer.h"

std::vector<TScanFramer::TPiece> TScanFramer::Feed(const std::string& bytes, uint32_t nowMs)
{
    // Silence first: new bytes never join a stale scan.
    std::vector<TPiece> pieces = Idle(nowMs);
    for (char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\t') {
            if (!partial_.empty()) pieces.push_back({std::move(partial_), false});
            partial_.clear();
        } else {
            partial_ += c;
        }
    }
    if (!bytes.empty()) lastByte_ = nowMs;
    return pieces;
}

std::vector<TScanFramer::TPiece> TScanFramer::Idle(uint32_t nowMs)
{
    // Unsigned subtraction keeps the wait right when the tick counter wraps.
    if (partial_.empty() || nowMs - lastByte_ < static_cast<uint32_t>(ScanSilenceMs)) return {};
    std::vector<TPiece> pieces{{std::move(partial_), true}};
    partial_.clear();
    return pieces;
}

int64_t TScanFramer::DueIn(uint32_t nowMs) const
{
    if (partial_.empty()) return -1;
    uint32_t waited = nowMs - lastByte_;
    return waited >= static_cast<uint32_t>(ScanSilenceMs) ? 0 : ScanSilenceMs - waited;
}

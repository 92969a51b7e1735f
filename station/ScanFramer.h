// A USB serial scanner's bytes cut into scans: each ends with CR, LF, CR LF or TAB (the ends
// scanners are set to send); empty ones between two ends (CR LF) are none. A scan cut short (bytes
// then silence for ScanSilenceMs with no end) is dropped and said: half a code is no code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A scanner sends a code in one burst; this long without its end, the bytes so far are cut short.
constexpr int32_t ScanSilenceMs = 500;

class TScanFramer {
public:
    struct TPiece {
        std::string Scan;
        bool CutShort = false;   // bytes that never got their end
    };
    // Bytes read at `nowMs` (the clock's ticks): the scans they completed.
    std::vector<TPiece> Feed(const std::string& bytes, uint32_t nowMs);
    // Nothing came until `nowMs`: a scan cut short, when the bytes waited too long.
    std::vector<TPiece> Idle(uint32_t nowMs);
    // The ticks until Idle has something to say; -1 while nothing waits.
    int64_t DueIn(uint32_t nowMs) const;

private:
    std::string partial_;
    uint32_t lastByte_ = 0;
};

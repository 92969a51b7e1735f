// The station's job, read and checked once before anything is watched: the firmware, the
// prepared fonts and the loader block's image. Every board's run shares it read-only.
#pragma once

#include "serial/Serial.h"
#include "station/StationFile.h"
#include "station/StationRules.h"
#include "util/Dialogue.h"
#include "util/Problem.h"

#include <atomic>
#include <memory>
#include <string>

class TBoardLink;
struct TFirmware;
struct TFontSet;

// What cuts a board's run short after the exchange under way: its own stop (its board pulled
// out) or the shift's (Ctrl-C, the window closed); either may be none.
struct TJobStops {
    const std::atomic<bool>* Board = nullptr;
    const std::atomic<bool>* Shift = nullptr;
    bool Raised() const { return (Board && Board->load()) || (Shift && Shift->load()); }
};

// How a board's run ended, for its record (JudgeBoard).
struct TJobRun {
    TOutcome Outcome = TOutcome::Done;
    TJobPart Part = TJobPart::Programming;           // the part under way when it ended
    TLoaderTrouble Trouble = TLoaderTrouble::None;   // why the loader's part failed
    bool PortGone = false;                           // a link found its port's device gone
};

class TStationJob {
public:
    TStationJob();
    ~TStationJob();

    // Reads the job's files; empty when they all passed, otherwise why the first was refused
    // (the file and the reason, in the interface's words).
    TMaybeProblem Load(const TJobEntry& entry);

    const TJobEntry& Entry() const;
    const TFirmware& Firmware() const;
    // "board.bin" or the built-in firmware's description.
    std::string FirmwareName() const;
    // The image's SHA-256 in hex; the header shows its first 12 digits.
    const std::string& FirmwareSha256() const;
    // Of the fonts file; empty without one.
    const std::string& FontsSha256() const;

    // One board's run on `device`: programming, then the loader block when the job has one.
    // `stops` cut it short after the current exchange; from then on, or once the port is gone,
    // `ui` hears nothing more: the step and percentage it had are where the board was. The job
    // answers what the workflows ask (store the block: yes; format: as FormatLoader says) and
    // `ui` hears each question with its answer.
    TJobRun Run(const std::string& device, TUserDialogue& ui, const TJobStops& stops,
                const PacketTrace& trace = {}) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

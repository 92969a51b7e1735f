/*
 * Gathers the bench findings (the machine's own, then each socket of a station file when one is
 * given), decides whether any of them keeps a shift from running, and turns levels and findings
 * into the words shown to the operator and the keys written to JSON.
 */
#include "station/BenchCheck.h"

#include <algorithm>

std::vector<TFinding> CheckBench(const TBenchRoots& roots, const TStationFile* file)
{
    // The machine's findings come first and the socket findings are appended after them, so the
    // output keeps that order.
    std::vector<TFinding> findings = CheckMachine(roots);
    if (file) {
        std::vector<TFinding> sockets = CheckSockets(roots, *file);
        findings.insert(findings.end(), sockets.begin(), sockets.end());
    }
    return findings;
}

bool BlocksShift(const std::vector<TFinding>& findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const TFinding& f) { return f.Level == TFindingLevel::Blocking; });
}

const char* LevelText(TFindingLevel level)
{
    switch (level) {
    case TFindingLevel::Fine: return "норма";
    case TFindingLevel::Note: return "заметка";
    case TFindingLevel::Warning: return "внимание";
    case TFindingLevel::Blocking: return "мешает";
    }
    // Reached only for a value outside the enum; it gives an empty text.
    return "";
}

const char* LevelKey(TFindingLevel level)
{
    switch (level) {
    case TFindingLevel::Fine: return "fine";
    case TFindingLevel::Note: return "note";
    case TFindingLevel::Warning: return "warning";
    case TFindingLevel::Blocking: return "blocking";
    }
    return "";
}

std::string FindingLine(const TFinding& finding)
{
    std::string line = finding.What;
    if (!finding.Why.empty()) line += ": " + finding.Why;
    line += ".";
    if (!finding.ToDo.empty()) line += " " + finding.ToDo + ".";
    return line;
}

/*
 * Replays the station's run log line by line into a TUnitPairing, so units tried in earlier shifts
 * keep their attempt counts and passed marks. Each line is parsed as JSON without exceptions. Only
 * objects with a non-empty string unit and an outcome of passed or failed are counted, and a
 * missing or non-string batch counts as the empty batch. A file that cannot be opened yields no
 * lines.
 */
#include "station/UnitHistory.h"

#include <fstream>
#include <nlohmann/json.hpp>

void CountUnitHistory(const std::string& logPath, TUnitPairing& pairing)
{
    std::ifstream in(logPath, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (!line.is_object()) continue;   // a line cut short by a crash: not a record
        auto unit = line.find("unit");
        auto outcome = line.find("outcome");
        if (unit == line.end() || !unit->is_string() || unit->get<std::string>().empty()) continue;
        if (outcome == line.end() || !outcome->is_string()) continue;
        std::string how = outcome->get<std::string>();
        if (how != "passed" && how != "failed") continue;
        auto given = line.find("batch");
        std::string batch = given != line.end() && given->is_string() ? given->get<std::string>() : std::string();
        pairing.Count(batch, unit->get<std::string>(), how == "passed");
    }
}

// The station guide and the manual page name exactly the keys the station file's parser takes: a
// key added to the file without its line in the guide fails here, and so does a line in the guide
// for a key the parser refuses.
#include "station/StationFile.h"
#include "station/StationKeys.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <utility>

namespace {
using TKeyName = std::pair<std::string, std::string>;   // section, key

// The rows "| `[Job]` | `Firmware` | ..." of the guide's table of keys.
std::set<TKeyName> GuideKeys()
{
    std::string guide = FileText(FLASHER_STATION_GUIDE);
    std::set<TKeyName> keys;
    static const std::regex row("\\n\\| `\\[(\\w+)\\]` \\| `(\\w+)` \\|");
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), row); it != std::sregex_iterator(); ++it)
        keys.insert({(*it)[1], (*it)[2]});
    return keys;
}

std::set<TKeyName> ParserKeys()
{
    std::set<TKeyName> keys;
    for (const TStationKey& key : StationKeys()) keys.insert({key.Section, key.Name});
    return keys;
}

std::string Parsed(const std::string& text)
{
    TStationFile file;
    int32_t line = 0;
    TMaybeProblem problem = ParseStationText(text, "/bench", file, line);
    return problem ? "line " + std::to_string(line) + ": " + problem->Reason() : std::string();
}
}   // namespace

TEST(StationGuide, TableOfKeysNamesExactlyTheKeysTheParserTakes)
{
    std::set<TKeyName> guide = GuideKeys(), parser = ParserKeys();
    ASSERT_FALSE(guide.empty()) << "no table of keys in docs/station.md";
    for (const TKeyName& key : parser)
        EXPECT_TRUE(guide.count(key)) << "[" << key.first << "] " << key.second << " has no row in docs/station.md";
    for (const TKeyName& key : guide)
        EXPECT_TRUE(parser.count(key)) << "docs/station.md lists [" << key.first << "] " << key.second
                                       << ", which the station file does not take";
}

TEST(StationGuide, ManualPageNamesEveryKey)
{
    std::string page = FileText(FLASHER_MANUAL_PAGE);
    for (const TStationKey& key : StationKeys())
        EXPECT_NE(page.find(std::string(key.Name) + "="), std::string::npos)
            << key.Name << "= is not in docs/man/flasher-cli.1";
}

// Every key of the table is read with its example value: one file with each key once (in the
// first section that names it), and a file of its own for a key another section named first.
TEST(StationGuide, ParserTakesEveryKeyOfItsTable)
{
    std::set<std::string> written;
    std::string whole, section;
    std::vector<std::string> alone;
    for (const TStationKey& key : StationKeys()) {
        std::string line = std::string(key.Name) + "=" + key.Example + "\n";
        if (!written.insert(key.Name).second) {
            alone.push_back("[" + std::string(key.Section) + "]\n" + line + "[Slots]\nZ9=/dev/ttyUSB9\n");
            continue;
        }
        if (key.Section != section) whole += "[" + (section = key.Section) + "]\n";
        whole += line;
        if (section == "Slots" && whole.find("A1=") == std::string::npos) whole += "A1=/dev/ttyUSB0\n";
    }
    if (whole.find("A1=") == std::string::npos) whole += "[Slots]\nA1=/dev/ttyUSB0\n";
    EXPECT_EQ(Parsed(whole), "") << whole;
    for (const std::string& text : alone) EXPECT_EQ(Parsed(text), "") << text;
}

TEST(StationGuide, KeyOutsideTheTableIsRefusedWithTheTablesKeys)
{
    EXPECT_EQ(
        Parsed("[Record]\nLogFile=x\n[Slots]\nA1=/dev/ttyUSB0\n"),
        "line 2: неизвестный ключ «LogFile» в [Record]: ожидаются Log, OnResult, OnResultTimeout, Mqtt, MqttTopic, "
        "Postgres");
}

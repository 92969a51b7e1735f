// The documents stay true: every command the guides show in a `sh` block runs against simulated
// boards, and the options `--help` lists, the manual page names and the command-line guide names
// are one set.
#include "firmware/Firmware.h"
#include "tests/cli/CliFixture.h"
#include "tests/common/GuideText.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
const fs::path Source = FLASHER_SOURCE_DIR;

// README.md comes first. Sorting from begin() + 1 keeps it there and puts the guides of docs and
// docs/ru in path order, whatever order the directory iteration gave.
std::vector<fs::path> Guides()
{
    std::vector<fs::path> guides = {Source / "README.md"};
    for (const fs::path& folder : {Source / "docs", Source / "docs" / "ru"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".md") guides.push_back(entry.path());
    std::sort(guides.begin() + 1, guides.end());
    return guides;
}

// A command line as the shell splits it: words at blanks, "double quotes" kept together, a '#'
// after a blank starting a comment.
std::vector<std::string> ShellWords(const std::string& line)
{
    // For example, `a "b c" # note` splits into `a` and `b c`. The quote marks themselves are
    // dropped, and a backslash has no special meaning.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Setting inWord here makes an empty pair of quotes still yield an empty word.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (!quoted && c == '#' && !inWord) {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// The test's folder as the working folder of the commands it runs, for the examples' file names.
class WorkingFolder {
public:
    // The previous folder comes back in the destructor, so it is restored even when an ASSERT
    // leaves the test early.
    explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

class GuideExamples : public CliTest {
protected:
    // What the examples name: the firmware file, the fonts and the station guide's station file.
    void WriteExampleFiles()
    {
        // A fixed pattern of FirmwareFileSize bytes: byte i is (i * 7 + i / 101) cut to a char, so
        // byte 202 is 1416, which stores as 136.
        std::vector<char> firmware(FirmwareFileSize);
        for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 7 + i / 101);
        std::ofstream(Path("board.bin"), std::ios::binary).write(firmware.data(), std::streamsize(firmware.size()));
        ::WriteFontFile(Path("extra.gly"), true);
        // The station file is the first `ini` block of docs/station.md, so the example file is
        // exactly what the guide shows.
        std::string station = FirstBlockText(FileText(Source / "docs" / "station.md"), "ini");
        ASSERT_FALSE(station.empty()) << "no station file example in docs/station.md";
        std::ofstream(Path("bench.ini")) << station;
    }
};
}   // namespace

TEST_F(GuideExamples, EveryShellExampleRunsAgainstSimulatedBoards)
{
    WriteExampleFiles();
    StartSim();
    // A second simulated board, so that examples naming two ports can run.
    BackgroundProcess second({BOARD_SIM, "--clock-scale", simScale, "--flash", Path("flash2.bin")});
    ASSERT_FALSE(second.FirstLine().empty());
    // The device names the guides use are replaced by the simulated ports. Only whole words are
    // replaced: `--port=/dev/ttyUSB0` would be left as it is.
    const std::map<std::string, std::string> ports = {{"/dev/ttyUSB0", port},
                                                      {"/dev/ttyUSB1", PortNameFor(second.FirstLine())}};
    WorkingFolder here(dir);
    int run = 0;
    for (const fs::path& guide : Guides()) {
        for (const TGuideBlock& block : FencedBlocks(FileText(guide))) {
            if (block.Info != "sh") continue;
            for (size_t i = 0; i < block.Lines.size(); ++i) {
                std::vector<std::string> words = ShellWords(block.Lines[i]);
                if (words.empty()) continue;
                // Failure messages name the guide relative to the source folder, the line within
                // it (the block's first line plus i), and the command line.
                std::string where = fs::relative(guide, Source).string() + ":" +
                                    std::to_string(block.FirstLine + static_cast<int32_t>(i)) + ": " + block.Lines[i];
                ASSERT_EQ(words[0], "flasher-cli")
                    << where << "\na `sh` example is run by this test: write other commands in a `text` block";
                // The program name is dropped, and Cli runs the remaining words.
                words.erase(words.begin());
                for (std::string& word : words)
                    if (auto p = ports.find(word); p != ports.end()) word = p->second;
                RunResult result = Cli(words);
                EXPECT_EQ(result.Status, 0) << where << "\n" << result.Err << result.Out;
                ++run;
            }
        }
    }
    // Checking that more than ten commands ran guards against a parse that silently found no
    // examples.
    EXPECT_GT(run, 10) << "the guides' examples were not found";
}

// flasher-cli's commands, each with its own --help.
const std::vector<std::vector<std::string>> Commands = {
    {},
    {"ports"},
    {"program"},
    {"ramtest"},
    {"start"},
    {"config"},
    {"loader"},
    {"loader", "list"},
    {"loader", "format"},
    {"loader", "clock"},
    {"loader", "write"},
    {"loader", "erase"},
    {"loader", "dump"},
    {"station"},
    {"report"},
};

TEST(GuideOptions, HelpManualPageAndGuideNameTheSameOptions)
{
    std::set<std::string> help;
    // `command` is taken by value, so adding the program name and --help leaves Commands as it is.
    for (std::vector<std::string> command : Commands) {
        command.insert(command.begin(), FLASHER_CLI);
        command.push_back("--help");
        RunResult result = RunProcess(command);
        ASSERT_EQ(result.Status, 0) << command[1] << ": " << result.Err;
        std::set<std::string> listed = LongOptionsIn(result.Out);
        EXPECT_TRUE(listed.count("--help")) << result.Out;
        help.insert(listed.begin(), listed.end());
    }
    // Both documents are checked both ways against the union of every --help output: an option
    // listed by only one command must still appear in each document.
    const std::map<std::string, std::set<std::string>> documents = {
        {"docs/man/flasher-cli.1", LongOptionsIn(FileText(Source / "docs" / "man" / "flasher-cli.1"))},
        {"docs/command-line.md", LongOptionsIn(FileText(Source / "docs" / "command-line.md"))},
    };
    for (const auto& [name, named] : documents) {
        for (const std::string& option : help) EXPECT_TRUE(named.count(option)) << option << " is not in " << name;
        for (const std::string& option : named)
            EXPECT_TRUE(help.count(option)) << name << " names " << option << ", which no --help lists";
    }
}

namespace {
// The statuses a section lists: a manual page's ".TP\n.B 64" items, a guide's table rows "| 64 |".
std::set<int> StatusesIn(const std::string& text, const std::regex& item)
{
    // Capture group 1 of each match becomes an int, and a status listed twice counts once.
    std::set<int> statuses;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it)
        statuses.insert(std::stoi((*it)[1]));
    return statuses;
}

// The text runs from `heading` to the next `next` after the heading itself. If there is no `next`,
// npos makes substr take the rest of the text; a missing heading gives an empty string.
std::string Section(const std::string& text, const std::string& heading, const std::string& next)
{
    size_t start = text.find(heading);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find(next, start + heading.size()) - start);
}
}   // namespace

// The exit statuses the manual page explains are those the command-line guide and the factory's
// reference explain.
TEST(GuideOptions, ExitStatusesAreTheSameInTheManualPageAndTheGuides)
{
    // The search for ".SH" starts after the heading, so the heading itself does not end the
    // section.
    std::set<int> page = StatusesIn(
        Section(FileText(Source / "docs" / "man" / "flasher-cli.1"), ".SH EXIT STATUS", ".SH"),
        std::regex("\\.TP\\n\\.B (\\d+)\\n"));
    // At least ten statuses must be found, so a section that failed to parse cannot pass as equal.
    ASSERT_GE(page.size(), size_t(10));
    for (const char* guide : {"command-line.md", "integration.md"}) {
        // Ending at "\n## " lets "### " subheadings stay inside the section.
        std::string section = Section(FileText(Source / "docs" / guide), "## Exit status", "\n## ");
        // The newline in front means only rows that start a line count, as "| 64 |" does.
        EXPECT_EQ(StatusesIn(section, std::regex("\\n\\| (\\d+) \\|")), page) << guide;
    }
}

// What the tests read out of the guides: their fenced examples and the options they name. The
// guides are tested as they stand, so an example or an option that stops being true fails a test.
#pragma once

#include <cstdint>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// One fenced block of a Markdown file: its info string ("sh", "ini") and its lines.
struct TGuideBlock {
    std::string Info;
    int32_t FirstLine = 0;   // the line after the opening fence, 1-based
    std::vector<std::string> Lines;
};

inline std::vector<TGuideBlock> FencedBlocks(const std::string& markdown)
{
    std::vector<TGuideBlock> blocks;
    std::istringstream in(markdown);
    bool inside = false;
    int32_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (!inside) blocks.push_back({line.substr(3), number + 1, {}});
            inside = !inside;
        } else if (inside) {
            blocks.back().Lines.push_back(line);
        }
    }
    return blocks;
}

// The first block whose info string is `info`, joined again; empty when there is none.
inline std::string FirstBlockText(const std::string& markdown, const std::string& info)
{
    for (const TGuideBlock& block : FencedBlocks(markdown)) {
        if (block.Info != info) continue;
        std::string text;
        for (const std::string& line : block.Lines) text += line + "\n";
        return text;
    }
    return {};
}

// Every long option a text names ("--on-result-timeout"); a manual page's "\-" taken as "-" and
// its font changes ("\fB") left out.
inline std::set<std::string> LongOptionsIn(std::string text)
{
    text = std::regex_replace(text, std::regex("\\\\f[BIRP]"), "");
    for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.replace(at, 2, "-");
    std::set<std::string> options;
    static const std::regex option("(^|[^-\\w])(--[a-z][a-z-]*[a-z])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    return options;
}

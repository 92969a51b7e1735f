/*
 * Cuts a hook's captured output down to its last non-blank lines, each indented, for a failure
 * message.
 */
#include "station/HookRun.h"

#include <sstream>
#include <vector>

std::string LastLines(const std::string& output, size_t count)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    std::string text;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += "  " + lines[i] + "\n";
    return text;
}

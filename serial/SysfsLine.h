// Reading sysfs on Linux: an attribute is one line of text. Not for use outside serial/.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

// The first line of the file at `path`; empty when it cannot be read (the device has gone).
inline std::string SysfsLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A station test's own folder: the station file st.ini and the slots' links in slots/.
#pragma once

#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh, empty folder named for the running test (and this process), with slots/ in it.
inline std::filesystem::path FreshStationFolder(const std::string& prefix)
{
    auto dir = FreshTestFolder(prefix);
    std::filesystem::create_directories(dir / "slots");
    return dir;
}

// st.ini in `dir`: slots `labels` bound to their links in slots/, a settle time of 200 ms and `jobLines`.
inline void WriteStationFile(const std::filesystem::path& dir, const std::vector<std::string>& labels,
                             const std::string& jobLines)
{
    std::ofstream file(dir / "st.ini");
    file << "; test station\n[Job]\nSettle=200\n" << jobLines << "\n[Slots]\n";
    for (const std::string& label : labels) file << label << "=" << (dir / "slots" / label).string() << "\n";
}

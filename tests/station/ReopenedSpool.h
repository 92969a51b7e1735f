// A spool's records as a station started anew would find them: the file opened again, oldest first.
#pragma once

#include "station/RecordSpool.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

inline std::vector<std::string> ReopenedSpool(const std::string& path)
{
    TRecordSpool again;
    EXPECT_EQ(ReasonOf(again.Open(path)), "");
    std::vector<std::string> lines;
    while (std::optional<std::string> oldest = again.Take()) lines.push_back(*oldest);
    return lines;
}

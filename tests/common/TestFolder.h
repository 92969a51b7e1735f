// A test's own folder under the system's temporary one, named for the running test and this
// process so that tests running side by side never share one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A fresh, empty folder "<prefix><suite>-<test>-<pid>" (a parameterised test's '/' made '-').
inline std::filesystem::path FreshTestFolder(const std::string& prefix)
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name)
        if (c == '/') c = '-';
    auto dir = std::filesystem::temp_directory_path() / (prefix + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The whole of a file as it is on disk; empty when there is none.
inline std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

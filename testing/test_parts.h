// The parts of a test program built from several groups of test sources (vyk_add_test's PROGRAM): with
// --vyk_sources=a_test.cpp,b_test.cpp (paths from the top folder) the program runs only the cases those
// sources define, so that each group stays a test of its own while the program is linked once.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vyk::testing {

// Whether a case's file (as the compiler was given it: absolute, or relative to the build folder) is one of
// the sources, each a path from the top folder.
inline bool IsCaseOfSources(std::string_view file, const std::vector<std::string>& sources)
{
    for (const std::string& source : sources) {
        if (file == source) return true;
        if (file.size() > source.size() && file.ends_with(source) &&
            file[file.size() - source.size() - 1] == '/')
            return true;
    }
    return false;
}

// Called after InitGoogleTest: takes --vyk_sources from the arguments and sets the filter to the cases of
// those sources (a death test's own process keeps the filter gtest gave it). False, with the reason on
// stderr, when the sources define no case or a filter was given as well.
inline bool SelectCasesOfSources(int& argc, char** argv)
{
    static constexpr std::string_view option = "--vyk_sources=";
    std::vector<std::string> sources;
    std::string given;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with(option)) {
            argv[kept++] = argv[i];
            continue;
        }
        std::string_view list = argument.substr(option.size());
        given = list;
        while (!list.empty()) {
            const size_t comma = list.find(',');
            if (comma != 0) sources.emplace_back(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (sources.empty()) return true;
    // A death test runs in this program again ("threadsafe" style), given the one case's filter.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return true;
    if (GTEST_FLAG_GET(filter) != "*") {
        std::fprintf(stderr, "--vyk_sources selects the cases itself: give no filter with it\n");
        return false;
    }
    std::string filter;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(j);
            if (!IsCaseOfSources(info.file(), sources)) continue;
            if (!filter.empty()) filter += ':';
            filter.append(info.test_suite_name()).append(".").append(info.name());
        }
    }
    if (filter.empty()) {
        std::fprintf(stderr, "no case of this program is defined in %s\n", given.c_str());
        return false;
    }
    GTEST_FLAG_SET(filter, filter);
    return true;
}

} // namespace vyk::testing

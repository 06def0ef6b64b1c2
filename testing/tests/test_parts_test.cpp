// The selection of a test group's cases in a program that several groups share.
#include "testing/test_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The cases expect a match on whole path parts only: a file belongs when it is a source or ends in
// one after a "/". So an absolute path and one relative to the build folder match, while a longer
// name ending the same way, a folder "xframe", a trailing ".in", a bare file name and an empty
// string do not.
TEST(TestParts, ACaseBelongsToASourceByItsWholePath)
{
    const std::vector<std::string> sources{"frame/tests/main_window_test.cpp", "player/tests/a_test.cpp"};
    struct Case {
        const char* file;
        bool belongs;
    };
    const Case cases[] = {
        {"/work/checkout/frame/tests/main_window_test.cpp", true}, // absolute
        {"../../frame/tests/main_window_test.cpp", true},          // relative to the build folder
        {"frame/tests/main_window_test.cpp", true},
        {"/work/checkout/player/tests/a_test.cpp", true},
        {"/work/checkout/frame/tests/old_main_window_test.cpp", false}, // a name ending like it
        {"/work/checkout/xframe/tests/main_window_test.cpp", false},
        {"/work/checkout/frame/tests/main_window_test.cpp.in", false},
        {"main_window_test.cpp", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyk::testing::IsCaseOfSources(c.file, sources), c.belongs) << c.file;
}

// Runs the selection over this program's cases with the given arguments; the filter is restored afterwards.
struct Selection {
    bool ok = false;
    int argc = 0;
    std::string filter;
};

// The arguments are taken by value because argv points into their strings, which must live until
// the selection returns. The global filter is saved and put back, so the tests that run later keep
// their own filter.
Selection Select(std::vector<std::string> arguments, const char* filter = "*")
{
    const std::string kept = GTEST_FLAG_GET(filter);
    GTEST_FLAG_SET(filter, filter);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // A null entry ends argv, as it does for main's argv.
    argv.push_back(nullptr);
    Selection selection;
    selection.argc = static_cast<int>(arguments.size());
    // The selection may take arguments out, so selection.argc is read back afterwards to show how
    // many remain.
    selection.ok = vyk::testing::SelectCasesOfSources(selection.argc, argv.data());
    selection.filter = GTEST_FLAG_GET(filter);
    GTEST_FLAG_SET(filter, kept);
    return selection;
}

TEST(TestParts, TheSourcesArgumentSelectsExactlyTheirCases)
{
    // One source has no cases here, and the other is this file. The expected filter lists this
    // file's four cases joined by ':', so a source without cases adds nothing when another source
    // has some.
    const Selection selection = Select(
        {"program", "--vyk_sources=player/tests/none_test.cpp,testing/tests/test_parts_test.cpp", "--other"});
    ASSERT_TRUE(selection.ok);
    // Three arguments go in; only "--vyk_sources=..." is removed, which leaves 2.
    EXPECT_EQ(selection.argc, 2); // the argument is taken out, the others stay
    EXPECT_EQ(selection.filter, "TestParts.ACaseBelongsToASourceByItsWholePath:"
                                "TestParts.TheSourcesArgumentSelectsExactlyTheirCases:"
                                "TestParts.SourcesWithoutCasesOrWithAFilterFail:"
                                "TestParts.WithoutTheArgumentEveryCaseRuns");
}

TEST(TestParts, SourcesWithoutCasesOrWithAFilterFail)
{
    // The selection fails when the named sources have no cases at all, and also when a filter
    // other than "*" is already set.
    EXPECT_FALSE(Select({"program", "--vyk_sources=player/tests/none_test.cpp"}).ok);
    EXPECT_FALSE(Select({"program", "--vyk_sources=testing/tests/test_parts_test.cpp"}, "TestParts.*").ok);
}

TEST(TestParts, WithoutTheArgumentEveryCaseRuns)
{
    // Without --vyk_sources, argc stays at 2 and the filter stays "*".
    const Selection selection = Select({"program", "--another"});
    EXPECT_TRUE(selection.ok);
    EXPECT_EQ(selection.argc, 2);
    EXPECT_EQ(selection.filter, "*");
}

} // namespace

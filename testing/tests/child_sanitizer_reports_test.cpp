// The sanitizer reports of a test's child processes: a child built with the sanitizers of this build makes a
// fault and its report, written into a folder of the test's own, fails the test with its text; a clean child
// writes nothing there.
#include "testing/child_sanitizer_reports.h"
#include "testing/spawned_process.h"
#include "testing/test_bounds.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

enum class Sanitizers { None, AddressAndUndefined, Thread };

constexpr Sanitizers kThisBuild =
#if defined(VYK_TEST_ASAN_UBSAN)
    Sanitizers::AddressAndUndefined;
#elif defined(VYK_TEST_TSAN)
    Sanitizers::Thread;
#else
    Sanitizers::None;
#endif

struct ChildFault {
    const char* fault; // the helper's argument
    Sanitizers reportedBy;
    const char* says;             // in the report
    const char* undefinedOptions; // more UBSAN_OPTIONS for the child
    bool endsWell;                // the child ends with 0 after its report
};

// The child's environment: this process's, its reports in `folder`.
QProcessEnvironment childEnvironment(const vyk::testing::SanitizerReportFolder& folder, const ChildFault& c)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (*c.undefinedOptions) {
        const QString given = environment.value(QStringLiteral("UBSAN_OPTIONS"));
        environment.insert(QStringLiteral("UBSAN_OPTIONS"),
                           given + (given.isEmpty() ? "" : ":") + QLatin1String(c.undefinedOptions));
    }
    folder.directReports(environment);
    return environment;
}

// Runs the helper with the fault, its reports in `folder`; its exit code (-1 when a signal ended it).
int runChild(const vyk::testing::SanitizerReportFolder& folder, const ChildFault& c)
{
    SpawnedProcess child(QStringLiteral(VYK_SANITIZER_FAULT_PATH), {QString::fromLatin1(c.fault)},
                         childEnvironment(folder, c));
    EXPECT_TRUE(child.started());
    const int status = child.finish(test_bounds::kGenerousMs);
    return status;
}

const ChildFault kFaults[] = {
    {"use-after-free", Sanitizers::AddressAndUndefined, "heap-use-after-free", "", false},
    {"leak", Sanitizers::AddressAndUndefined, "detected memory leaks", "", false},
    {"undefined", Sanitizers::AddressAndUndefined, "signed integer overflow", "", false},
    // A child that prints its report and goes on, as a recoverable check does.
    {"undefined", Sanitizers::AddressAndUndefined, "signed integer overflow", "halt_on_error=0", true},
    {"race", Sanitizers::Thread, "data race", "", false},
};

TEST(ChildSanitizerReports, AChildsFaultIsReportedInTheTestsFolderWithItsText)
{
    if (kThisBuild == Sanitizers::None) GTEST_SKIP() << "this build has no sanitizers";
    for (const ChildFault& c : kFaults) {
        if (c.reportedBy != kThisBuild) continue;
        SCOPED_TRACE(std::string(c.fault) + " " + c.undefinedOptions);
        vyk::testing::SanitizerReportFolder folder;
        ASSERT_TRUE(folder.isValid());
        const int status = runChild(folder, c);
        if (c.endsWell) {
            EXPECT_EQ(status, 0);
        }
        const QString reports = folder.takeReports();
        EXPECT_TRUE(reports.contains(QLatin1String(c.says))) << reports.toStdString();
        // Each process's file is named after its program.
        EXPECT_TRUE(reports.startsWith(QStringLiteral("---- report.vyk_sanitizer_fault.")))
            << reports.toStdString();
        EXPECT_EQ(folder.takeReports(), QString()) << "a report is taken once";
    }
}

TEST(ChildSanitizerReports, AReportFailsTheTestThatStartedTheChild)
{
    const ChildFault* reported = nullptr;
    for (const ChildFault& c : kFaults)
        if (c.reportedBy == kThisBuild && !reported) reported = &c;
    if (!reported) GTEST_SKIP() << "this build has no sanitizers";
    vyk::testing::SanitizerReportFolder folder;
    ASSERT_TRUE(folder.isValid());
    runChild(folder, *reported);
    EXPECT_NONFATAL_FAILURE(vyk::testing::failOnReports(folder), reported->says);
}

TEST(ChildSanitizerReports, AChildWithoutAFaultWritesNothing)
{
    vyk::testing::SanitizerReportFolder folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(runChild(folder, {"none", Sanitizers::None, "", "", true}), 0);
    EXPECT_EQ(folder.takeReports(), QString());
}

} // namespace

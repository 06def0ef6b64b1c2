// The main of every test program: a Qt application on the offscreen platform, so tests
// that create widgets or run event loops need no display. A sanitizer report of a process a test started
// fails that test (testing/child_sanitizer_reports.h).
#include "testing/child_sanitizer_reports.h"
#include "testing/test_parts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!vyk::testing::SelectCasesOfSources(argc, argv)) return 1;
    vyk::testing::ChildSanitizerReports childReports;
    if (!childReports.isReady()) return 1;
    return childReports.finish(RUN_ALL_TESTS());
}

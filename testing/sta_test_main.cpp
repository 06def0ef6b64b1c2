// The main of test programs whose main thread is the GUI thread of a program: a Qt application on the
// offscreen platform, and the thread a single-threaded apartment (as control windows and property pages
// need). An offscreen platform given with options (a screen configuration) is kept. A sanitizer report of a
// process a test started fails that test (testing/child_sanitizer_reports.h).
#include "platform/com/apartment.h"
#include "testing/child_sanitizer_reports.h"
#include "testing/test_parts.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen:")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!vyk::testing::SelectCasesOfSources(argc, argv)) return 1;
    vyk::testing::ChildSanitizerReports childReports;
    if (!childReports.isReady()) return 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "the main thread could not enter a single-threaded apartment\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return childReports.finish(result);
}

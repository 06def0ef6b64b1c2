// The main of every test program: a Qt application on the offscreen platform, so tests
// that create widgets or run event loops need no display.
#include "testing/test_parts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!vyk::testing::SelectCasesOfSources(argc, argv)) return 1;
    return RUN_ALL_TESTS();
}

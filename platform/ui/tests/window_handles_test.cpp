// Window handles passed as numbers: stable per widget, back to the widget, never to a widget that is gone.
#include "platform/ui/window_handles.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace platform::ui;

namespace {

TEST(WindowHandles, AWidgetKeepsItsNumberAndTheNumberGivesItBack)
{
    QWidget a;
    QWidget b;
    const long handleA = windowHandleOf(&a);
    EXPECT_NE(handleA, 0);
    EXPECT_EQ(windowHandleOf(&a), handleA);
    EXPECT_NE(windowHandleOf(&b), handleA);
    EXPECT_EQ(widgetOfHandle(handleA), &a);
    EXPECT_EQ(widgetOfHandle(windowHandleOf(&b)), &b);
}

TEST(WindowHandles, NoWindowAndStaleOrUnknownNumbersMapToNone)
{
    EXPECT_EQ(windowHandleOf(nullptr), 0);
    EXPECT_EQ(widgetOfHandle(0), nullptr);
    EXPECT_EQ(widgetOfHandle(-5), nullptr);
    EXPECT_EQ(widgetOfHandle(0x7fffffff), nullptr);

    auto gone = std::make_unique<QWidget>();
    const long stale = windowHandleOf(gone.get());
    gone.reset();
    EXPECT_EQ(widgetOfHandle(stale), nullptr);
    // A new widget (perhaps at the same address) never takes the old number.
    QWidget fresh;
    EXPECT_NE(windowHandleOf(&fresh), stale);
    EXPECT_EQ(widgetOfHandle(stale), nullptr);
}

} // namespace

// The frame's layout from its pages and buttons, checked by widget geometry in template 201's dialog units:
// tabs or none, the page area, the frame's size, the caption, the button row (cut off without buttons, laid
// out right to left), and Ctrl+Tab between pages.
#include "dialogs/tests/frame_test_support.h"

#include <QTest>

#include <cmath>

namespace {

// The test pages' template is 120 x 60 units.
constexpr int pageUnitsWidth = 120;
constexpr int pageUnitsHeight = 60;

struct LayoutCase {
    const char* name;
    std::vector<CLSID> pages;
    bool buttons; // the default mask, else none
    bool tabbed;
    const char* caption;
    bool pageKeys;
};

// Where the page, the frame and the buttons belong, by the layout's rules over the template's units.
struct ExpectedLayout {
    QRect page;
    QSize frame;
    int buttonTop = 0;
    std::vector<int> buttonLefts; // OK, Cancel, Apply, Help
};

ExpectedLayout expectedLayout(bool tabbed, bool buttons)
{
    const QRect reference = tabbed ? QRect(frameUnitsX(8), frameUnitsY(22), frameUnitsX(143), frameUnitsY(54))
                                   : QRect(frameUnitsX(2), frameUnitsY(3), frameUnitsX(155), frameUnitsY(80));
    int width = std::max(frameUnitsX(143), frameUnitsX(pageUnitsWidth));
    const int height = std::max(frameUnitsY(54), frameUnitsY(pageUnitsHeight));
    if (buttons) width = std::max(width, int(std::floor(frameUnitsX(50) * 4 * 1.1)));
    const int dx = std::max(0, width - reference.width());
    const int dy = std::max(0, height - reference.height());
    const int tabBottom = frameUnitsY(3) + frameUnitsY(80);
    const int cut = buttons ? 0 : std::max(0, frameUnitsY(102) - tabBottom - 8);

    ExpectedLayout layout;
    layout.page = QRect(reference.left() + std::max(0, (width - frameUnitsX(pageUnitsWidth)) / 2),
                        reference.top() + std::max(0, (height - frameUnitsY(pageUnitsHeight)) / 2),
                        frameUnitsX(pageUnitsWidth), frameUnitsY(pageUnitsHeight));
    layout.frame = QSize(frameUnitsX(159) + dx, frameUnitsY(102) + dy - cut);
    layout.buttonTop = frameUnitsY(86) + dy;
    int x = frameUnitsX(2) + frameUnitsX(155) + (tabbed ? dx : 0);
    std::vector<int> rightToLeft;
    for (int i = 0; i < 4; ++i) {
        rightToLeft.push_back(x - frameUnitsX(50));
        x = int(std::floor(x - frameUnitsX(50) * 1.1));
    }
    layout.buttonLefts = {rightToLeft[3], rightToLeft[2], rightToLeft[1], rightToLeft[0]};
    return layout;
}

using LayoutTest = FrameTest;

TEST_F(LayoutTest, FollowsThePagesAndTheButtons)
{
    const LayoutCase cases[] = {
        {"one page without buttons", {CLSID_TestPageA}, false, false, "Page A", false},
        {"one page with the buttons", {CLSID_TestPageA}, true, true, "Properties", false},
        {"two pages with the buttons", {CLSID_TestPageA, CLSID_TestPageB}, true, true, "Properties", true},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame;
        ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
        IUnknown* objects[] = {static_cast<IDispatch*>(object.get())};
        std::vector<CLSID> pages = c.pages;
        ASSERT_EQ(frame->AddPages(CAUUID{ULONG(pages.size()), pages.data()}, 1, objects), S_OK);
        if (!c.buttons) {
            ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE), S_OK);
        }
        ASSERT_EQ(frame->Show(), S_OK);
        FrameWindow& window = *frame->window();

        EXPECT_EQ(window.tabControl()->isVisibleTo(&window), c.tabbed);
        EXPECT_EQ(window.tabBar()->count(), c.tabbed ? int(c.pages.size()) : 0);
        EXPECT_EQ(window.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(window.pageKeysEnabled(), c.pageKeys);

        const ExpectedLayout expected = expectedLayout(c.tabbed, c.buttons);
        EXPECT_EQ(window.size(), expected.frame);
        EXPECT_EQ(pageAt(*frame, 0)->widget()->geometry(), expected.page);
        const int ids[] = {IDC_FRAME_OK, IDC_FRAME_CANCEL, IDC_FRAME_APPLY, IDC_FRAME_HELP};
        for (int i = 0; i < 4; ++i) {
            QPushButton* button = window.button(ids[i]);
            EXPECT_EQ(button->isVisibleTo(&window), c.buttons) << ids[i];
            if (c.buttons) {
                EXPECT_EQ(button->pos(), QPoint(expected.buttonLefts[i], expected.buttonTop)) << ids[i];
            }
        }
        EXPECT_EQ(frame->Hide(), S_OK);
        frame->pressButton(VYK_FRAME_BUTTON_CANCEL);
    }
}

TEST_F(LayoutTest, AGivenTitleIsTheCaption)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE), S_OK);
    ASSERT_EQ(frame->put_Title(QStringLiteral("Browse")), S_OK);
    ASSERT_EQ(frame->Show(), S_OK);
    EXPECT_EQ(frame->window()->windowTitle(), QStringLiteral("Browse"));
}

// Drawn in the frame window as the widget draws itself: not hidden, covered or cut off by another widget.
bool drawnInFrame(QWidget& frameWindow, QWidget* widget)
{
    const QRect place(widget->mapTo(&frameWindow, QPoint(0, 0)), widget->size());
    if (!frameWindow.rect().contains(place)) return false;
    const QImage shown = frameWindow.grab().toImage().copy(place).convertToFormat(QImage::Format_RGB32);
    return shown == widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pages larger than the frame's page area (as the suite's are): the page of the tab chosen is the one drawn,
// whichever tab it is, and the frame is laid out around them with OK, Cancel and Apply drawn in it.
TEST_F(LayoutTest, PagesLargerThanThePageAreaShowTheCurrentPageAndTheButtons)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageLarge, CLSID_TestPageA});
    ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_HELP, FALSE), S_OK);
    ASSERT_EQ(frame->Show(), S_OK);
    FrameWindow& window = *frame->window();
    for (const int id : {IDC_FRAME_OK, IDC_FRAME_CANCEL, IDC_FRAME_APPLY}) {
        EXPECT_TRUE(window.button(id)->isVisible()) << id;
        EXPECT_TRUE(drawnInFrame(window, window.button(id))) << id;
    }
    EXPECT_FALSE(window.button(IDC_FRAME_HELP)->isVisible());
    for (const int tab : {0, 1, 0}) {
        window.tabBar()->setCurrentIndex(tab);
        for (int page = 0; page < 2; ++page) {
            QWidget* widget = pageAt(*frame, page)->widget();
            EXPECT_EQ(widget->isVisible(), page == tab) << "tab " << tab << ", page " << page;
            if (page == tab) {
                EXPECT_TRUE(drawnInFrame(window, widget)) << "tab " << tab;
            }
        }
    }
}

// Ctrl+Tab (with or without Shift) goes to the next page and wraps from the last to the first.
TEST_F(LayoutTest, CtrlTabGoesToTheNextPageAndWraps)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB, CLSID_TestPageC});
    ASSERT_EQ(frame->Show(), S_OK);
    struct Press {
        Qt::KeyboardModifiers modifiers;
        CLSID then;
    };
    const Press presses[] = {
        {Qt::ControlModifier, CLSID_TestPageB},
        {Qt::ControlModifier | Qt::ShiftModifier, CLSID_TestPageC},
        {Qt::ControlModifier, CLSID_TestPageA},
    };
    for (const Press& press : presses) {
        QWidget* focus = pageWith(*frame, CLSID_TestPageA)->widget();
        QTest::keyClick(focus, press.modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                        press.modifiers);
        CLSID active{};
        ASSERT_EQ(frame->get_ActiveTab(&active), S_OK);
        EXPECT_EQ(active, press.then) << pageName(press.then);
        EXPECT_EQ(frame->window()->tabBar()->currentIndex(), int(&press - presses + 1) % 3);
    }
}

TEST_F(LayoutTest, CtrlTabOnASinglePageFrameIsNotTaken)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA});
    ASSERT_EQ(frame->Show(), S_OK);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::sendEvent(pageAt(*frame, 0)->widget(), &press);
    CLSID active{};
    ASSERT_EQ(frame->get_ActiveTab(&active), S_OK);
    EXPECT_EQ(active, CLSID_TestPageA);
}

} // namespace

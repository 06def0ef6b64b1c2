// The frame's pages: their order, pages that fail to be made, a frame without pages, the order in which pages
// hear of their objects and site, and the same page objects shown by two runs of one frame.
#include "dialogs/tests/frame_test_support.h"

#include <QLineEdit>
#include <QTest>

namespace {

using PagesTest = FrameTest;

// Each case adds pages one at a time, gives each a priority, shows the frame, then checks the page
// order and the tab captions. In the first case the priorities are A=20, B=100, C=none and D=100,
// giving B, D, A, C. B comes before D because both are 100 and B was added first, and C has no
// priority so it goes after 20. The second case puts a page without a priority before one at -1,
// so priorities are compared as signed values.
TEST_F(PagesTest, GoByDescendingPriorityAndKeepTheirOrderOnTies)
{
    struct Case {
        const char* name;
        std::vector<std::optional<SHORT>> priorities; // of pages A, B, C, D in the order added
        std::vector<CLSID> expected;
    };
    const Case cases[] = {
        {"20, 100, none, 100",
         {20, 100, std::nullopt, 100},
         {CLSID_TestPageB, CLSID_TestPageD, CLSID_TestPageA, CLSID_TestPageC}},
        {"signed: -1 after none", {-1, std::nullopt}, {CLSID_TestPageB, CLSID_TestPageA}},
        {"all equal keep their order", {5, 5, 5}, {CLSID_TestPageA, CLSID_TestPageB, CLSID_TestPageC}},
    };
    const CLSID added[] = {CLSID_TestPageA, CLSID_TestPageB, CLSID_TestPageC, CLSID_TestPageD};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame;
        ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
        // One class id per AddPages call makes pageAt(i) the page added i-th, so its priority can
        // be set before Show orders the pages.
        for (std::size_t i = 0; i < c.priorities.size(); ++i) {
            CLSID one = added[i];
            ASSERT_EQ(frame->AddPages(CAUUID{1, &one}, 0, nullptr), S_OK);
            // The priority is set only after the page is already in the frame, so the order
            // checked below is settled no earlier than Show.
            pageAt(*frame, int(i))->setPriority(c.priorities[i]);
        }
        ASSERT_EQ(frame->Show(), S_OK);
        EXPECT_EQ(pageOrder(*frame), c.expected);
        // Tab captions follow the sorted order, each reading "Page " followed by the page's name.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(frame->window()->tabBar()->tabText(int(i)),
                      QStringLiteral("Page %1").arg(QLatin1String(pageName(c.expected[i]))));
        // Closes the modeless window opened by Show before this case's frame goes out of scope.
        frame->pressButton(VYK_FRAME_BUTTON_CANCEL);
    }
}

TEST_F(PagesTest, PagesThatFailToBeMadeAreLeftOut)
{
    const CLSID unregistered = makeGuid("{0C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F}");
    // Between A and B are a class id that cannot be created, a page that refuses its objects and a
    // page that refuses its site. All three are dropped without failing the frame, and A and B
    // keep their order.
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, unregistered, CLSID_TestPageRefusesObjects,
                                              CLSID_TestPageRefusesSite, CLSID_TestPageB});
    EXPECT_EQ(pageOrder(*frame), (std::vector<CLSID>{CLSID_TestPageA, CLSID_TestPageB}));
}

TEST_F(PagesTest, AFrameWithoutPagesSaysSoAndEndsWithCancel)
{
    ComPtr<CPropertyFrame> frame;
    ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
    HRESULT hr = E_FAIL;
    // The empty callback presses nothing, so the run ends by itself after the message box. It
    // returns 2, the Cancel result, and hr still reports success.
    EXPECT_EQ(runModal(*frame, {}, &hr), 2);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_EQ(services.boxes()[0].text, QStringLiteral("No property pages to display."));
    // The "no pages" message box has an empty caption.
    EXPECT_TRUE(services.boxes()[0].caption.isEmpty());

    // After that run, Show fails and makes no window, and the return code stays at the 2 left by
    // the run.
    EXPECT_EQ(frame->Show(), E_FAIL);
    EXPECT_EQ(frame->window(), nullptr);
    LONG code = 0;
    EXPECT_EQ(frame->get_ReturnCode(&code), S_OK);
    EXPECT_EQ(code, 2);
}

TEST_F(PagesTest, PagesForAnObjectHearOfTheObjectBeforeTheirSite)
{
    object->pageClsids = {CLSID_TestPageA, CLSID_TestPageB};
    ComPtr<CPropertyFrame> frame;
    ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
    ASSERT_EQ(frame->AddPagesForObject(static_cast<IDispatch*>(object.get())), S_OK);
    ASSERT_EQ(pageOrder(*frame), (std::vector<CLSID>{CLSID_TestPageA, CLSID_TestPageB}));
    // Pages made for an object get SetObjects before SetPageSite.
    EXPECT_EQ(pageAt(*frame, 0)->calls(),
              (QStringList{QStringLiteral("SetObjects"), QStringLiteral("SetPageSite")}));

    // The pages show the object's value whichever order they heard in.
    ASSERT_EQ(frame->Show(), S_OK);
    // The second page's edit shows 7, the object's value, so both pages read the object whatever
    // order their calls came in.
    auto* edit = pageAt(*frame, 1)->widget()->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
}

TEST_F(PagesTest, AnObjectWithoutPagesToNameIsRefused)
{
    ComPtr<CPropertyFrame> frame;
    ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
    // A null object and an empty class id list are both refused, and neither adds a page. The
    // count starts at -1 to prove get_NumPages writes 0.
    EXPECT_EQ(frame->AddPagesForObject(nullptr), E_INVALIDARG);
    EXPECT_EQ(frame->AddPages(CAUUID{}, 0, nullptr), E_INVALIDARG);
    SHORT count = -1;
    EXPECT_EQ(frame->get_NumPages(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// OK and Cancel end a run without deactivating the pages: their widgets die with the window, and the next run
// activates the same page objects again, which show the object's values afresh and are clean.
TEST_F(PagesTest, TwoRunsOfOneFrameShowTheSamePagesAfresh)
{
    object->pageClsids = {CLSID_TestPageA, CLSID_TestPageB};
    ComPtr<CPropertyFrame> frame;
    ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
    ASSERT_EQ(frame->AddPagesForObject(static_cast<IDispatch*>(object.get())), S_OK);
    ComPtr<IVykTestPage> first = pageAt(*frame, 0);

    // The first run types 42 into page A, which enables Apply, then cancels. The object must keep
    // 7, and the page's widget must be gone with the window.
    const LONG cancelled = runModal(*frame, [&] {
        auto* edit = first->widget()->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("42"));
        EXPECT_TRUE(frame->window()->button(IDC_FRAME_APPLY)->isEnabled());
        frame->pressButton(VYK_FRAME_BUTTON_CANCEL);
    });
    // 2 is the result Cancel leaves and 1 is the result OK leaves.
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(object->value, 7);
    EXPECT_EQ(first->widget(), nullptr);

    // The second run gives the same page object a new widget. It shows 7 again with Apply disabled
    // because the page is clean, and OK writes the 42 typed this time.
    const LONG accepted = runModal(*frame, [&] {
        ASSERT_TRUE(first->widget());
        EXPECT_EQ(first->widget()->findChild<QLineEdit*>()->text(), QStringLiteral("7"));
        EXPECT_FALSE(frame->window()->button(IDC_FRAME_APPLY)->isEnabled());
        auto* edit = first->widget()->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("42"));
        frame->pressButton(VYK_FRAME_BUTTON_OK);
    });
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(object->value, 42);
    EXPECT_EQ(first->count(QStringLiteral("Activate")), 2);
    EXPECT_EQ(first->count(QStringLiteral("Deactivate")), 0);
}

TEST_F(PagesTest, AddPageTakesAPageTheCallerMade)
{
    ComPtr<IUnknown> made;
    ASSERT_EQ(CoCreateInstance(CLSID_TestPageC, nullptr, CLSCTX_ALL, IID_IUnknown, made.putVoid()), S_OK);
    ComPtr<CPropertyFrame> frame;
    ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
    // A null pointer gives E_INVALIDARG. An object without a page interface gives E_NOINTERFACE. A
    // page the caller created is taken as it is.
    EXPECT_EQ(frame->AddPage(nullptr), E_INVALIDARG);
    EXPECT_EQ(frame->AddPage(static_cast<IDispatch*>(object.get())), E_NOINTERFACE);
    ASSERT_EQ(frame->AddPage(made.get()), S_OK);
    EXPECT_EQ(pageOrder(*frame), std::vector<CLSID>{CLSID_TestPageC});

    ComPtr<IUnknown> page;
    // With one page, index 1 and index -1 are both out of range.
    EXPECT_EQ(frame->GetPage(1, page.put()), E_INVALIDARG);
    EXPECT_EQ(frame->GetPage(-1, page.put()), E_INVALIDARG);
    // No page is active before Show, so there is nothing to return. After Show the active page is
    // the very object the caller made, compared by pointer.
    EXPECT_EQ(frame->GetActivePage(page.put()), E_UNEXPECTED);
    ASSERT_EQ(frame->Show(), S_OK);
    ASSERT_EQ(frame->GetActivePage(page.put()), S_OK);
    EXPECT_EQ(page.get(), made.get());
}

} // namespace

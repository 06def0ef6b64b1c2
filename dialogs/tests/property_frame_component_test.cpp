// The frame as other components meet it: VykDialogs registered by regsvr into a registry of the test's own,
// "VYK.PropertyFrame" made by its ProgID and run modally over test pages (order, Ctrl+Tab, OK and Cancel, the
// initial page through Save and Load, a second run, a frame ended by its page), the library free to unload
// once every object is gone; and the export CreatePropertyFrame.
#include "dialogs/tests/frame_test_support.h"

#include "platform/com/activation.h"
#include "testing/memory_bag.h"

#include <QApplication>
#include <QLibrary>
#include <QProcess>
#include <QTest>

namespace {

const QString dialogsLibrary = QStringLiteral(VYK_DIALOGS_LIBRARY);

class ComponentTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        QProcess regsvr;
        regsvr.start(QStringLiteral(VYK_REGSVR_PATH), {QStringLiteral("/s"), dialogsLibrary});
        ASSERT_TRUE(regsvr.waitForFinished(60000));
        ASSERT_EQ(regsvr.exitCode(), 0) << regsvr.readAllStandardError().toStdString();
    }

    // A frame made by ProgID with pages A (priority 20) and B (priority 100), each given the value object.
    ComPtr<IVYKDialog> makeFrameByProgId()
    {
        ComPtr<IVYKDialog> dialog;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.PropertyFrame"), dialog), S_OK);
        ComPtr<IVYKPropertyFrame> frame = dialog.as<IVYKPropertyFrame>();
        CLSID pages[] = {CLSID_TestPageA, CLSID_TestPageB};
        IUnknown* objects[] = {static_cast<IDispatch*>(object.get())};
        EXPECT_EQ(frame->AddPages(CAUUID{2, pages}, 1, objects), S_OK);
        testPage(*frame, 0)->setPriority(20);
        testPage(*frame, 1)->setPriority(100);
        return dialog;
    }
    static ComPtr<IVykTestPage> testPage(IVYKPropertyFrame& frame, SHORT index)
    {
        ComPtr<IUnknown> page;
        EXPECT_EQ(frame.GetPage(index, page.put()), S_OK);
        return page.as<IVykTestPage>();
    }
    static CLSID activeTab(IVYKDialog& dialog)
    {
        CLSID active{};
        ComPtr<IVYKPropertyFrame> frame;
        if (SUCCEEDED(dialog.QueryInterface(IVYKPropertyFrame::iid, frame.putVoid())))
            frame->get_ActiveTab(&active);
        return active;
    }
    static QWidget* modalFrame() { return QApplication::activeModalWidget(); }
    static void pressCtrlTab()
    {
        QTest::keyClick(modalFrame()->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    }
    static QPushButton* frameButton(const char* text)
    {
        for (auto* button : modalFrame()->findChildren<QPushButton*>())
            if (button->text() == QLatin1String(text)) return button;
        return nullptr;
    }
};

TEST_F(ComponentTest, RunsTheFrameOverPagesMadeByClassId)
{
    ComPtr<IVYKDialog> dialog = makeFrameByProgId();
    ComPtr<IVYKPropertyFrame> frame = dialog.as<IVYKPropertyFrame>();
    ComPtr<IVykTestPage> a, b;

    // First run: B (100) before A (20); Ctrl+Tab wraps; OK applies only the dirty page.
    const LONG first = runModal(*dialog, [&] {
        b = testPage(*frame, 0);
        a = testPage(*frame, 1);
        auto* tabs = modalFrame()->findChild<QTabBar*>();
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Page B"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("Page A"));
        EXPECT_EQ(activeTab(*dialog), CLSID_TestPageB);
        b->widget()->setFocus();
        pressCtrlTab();
        EXPECT_EQ(activeTab(*dialog), CLSID_TestPageA);
        pressCtrlTab();
        EXPECT_EQ(activeTab(*dialog), CLSID_TestPageB);
        a->markDirty();
        QTest::mouseClick(frameButton("OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(a && b);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(a->count(QStringLiteral("Apply")), 1);
    EXPECT_EQ(b->count(QStringLiteral("Apply")), 0);

    // Second run of the same object: its pages again, ended with Cancel on page A.
    const LONG second = runModal(*dialog, [&] {
        EXPECT_TRUE(a->widget() && b->widget());
        frame->put_ActiveTab(CLSID_TestPageA);
        QTest::mouseClick(frameButton("Cancel"), Qt::LeftButton);
    });
    EXPECT_EQ(second, 2);
    LONG code = 0;
    EXPECT_EQ(dialog->get_ReturnCode(&code), S_OK);
    EXPECT_EQ(code, 2);

    // The page open last comes back in a new frame that loads the saved settings.
    ComPtr<MemoryBag> bag;
    ASSERT_EQ(MemoryBag::create(bag), S_OK);
    ASSERT_EQ(dialog.as<IPersistPropertyBag>()->Save(bag.get(), TRUE, FALSE), S_OK);
    ComPtr<IVYKDialog> next = makeFrameByProgId();
    ASSERT_EQ(next.as<IPersistPropertyBag>()->Load(bag.get(), nullptr), S_OK);
    runModal(*next, [&] { EXPECT_EQ(activeTab(*next), CLSID_TestPageA); });

    a.reset();
    b.reset();
    frame.reset();
    dialog.reset();
    next.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(callLibraryEntry(dialogsLibrary, "DllCanUnloadNow"), S_OK);
}

TEST_F(ComponentTest, AFrameWithoutButtonsEndsThroughItsPage)
{
    ComPtr<IVYKDialog> dialog = makeFrameByProgId();
    ASSERT_EQ(dialog.as<IVYKPropertyFrame>()->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE), S_OK);
    const LONG code = runModal(*dialog, [&] {
        EXPECT_EQ(frameButton("OK")->isVisible(), false);
        ComPtr<IVykTestPage> page = testPage(*dialog.as<IVYKPropertyFrame>(), 0);
        EXPECT_TRUE(page->pressFrameButton(VYK_FRAME_BUTTON_OK));
    });
    EXPECT_EQ(code, 1);
}

TEST_F(ComponentTest, CreatePropertyFrameAnswersHowTheFrameEnded)
{
    QLibrary library(dialogsLibrary);
    ASSERT_TRUE(library.load());
    auto create = reinterpret_cast<CreatePropertyFrameFunction>(library.resolve("CreatePropertyFrame"));
    ASSERT_TRUE(create);
    struct Case {
        const char* name;
        std::function<void()> end;
        HRESULT expected;
    };
    const Case cases[] = {
        {"OK", [] { QTest::mouseClick(frameButton("OK"), Qt::LeftButton); }, 0},
        {"Cancel", [] { QTest::mouseClick(frameButton("Cancel"), Qt::LeftButton); }, 1},
        {"the close box", [] { modalFrame()->close(); }, 1},
    };
    const CLSID pages[] = {CLSID_TestPageA};
    IUnknown* objects[] = {static_cast<IDispatch*>(object.get())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject context;
        QTimer::singleShot(0, &context, c.end);
        EXPECT_EQ(create(0, 0, 0, u"Settings", 1, objects, 1, pages), c.expected);
    }
    const CLSID none[] = {CLSID{}};
    EXPECT_EQ(create(0, 0, 0, u"Settings", 1, objects, 0, none), E_INVALIDARG);
}

} // namespace

// Control hosting end to end: the test control library registered into a temporary registry, made by ProgID
// in a container on the GUI thread (a single-threaded apartment), shown at its own extent, reading the
// ambient DisplayName, raising its notifications as the container's signals, taking keys first, and
// unloadable only once its widget is really gone.
#include "platform/ui/control_container.h"

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/ui/control_hosting.h"
#include "platform/ui/tests/modules/test_control.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <thread>

using platform::ui::ControlContainer;

namespace {

// Resolved to its canonical path; the unload test looks for this exact string among the loaded
// libraries.
QString controlPath()
{
    return QFileInfo(QStringLiteral(VYK_TEST_CONTROL_PATH)).canonicalFilePath();
}

// Reads a property through IDispatch; a missing interface or a failed get is recorded as a test
// failure, and without IDispatch the returned Variant is empty.
Variant property(IVykControl* control, DISPID id)
{
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(control->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    Variant value;
    if (dispatch) {
        EXPECT_EQ(platform::dispatchGetProperty(dispatch.get(), id, &value), S_OK);
    }
    return value;
}

// Invokes a method with one argument, or with none when the argument is empty, so a VT_EMPTY value
// cannot be passed as an argument; the HRESULT is returned for the test to check.
HRESULT call(IVykControl* control, DISPID id, const Variant& argument = Variant())
{
    ComPtr<IDispatch> dispatch;
    control->QueryInterface(IID_IDispatch, dispatch.putVoid());
    const bool hasArgument = argument.vt() != VT_EMPTY;
    return platform::dispatchInvoke(dispatch.get(), id, DISPATCH_METHOD,
                                    std::span<const Variant>(&argument, hasArgument ? 1 : 0));
}

class ControlContainerTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // Registers the test control library into the fixture's temporary registry before anything
        // is created by ProgID.
        ASSERT_EQ(callLibraryEntry(controlPath(), "DllRegisterServer"), S_OK);
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        container = new ControlContainer(&window);
        container->resize(300, 200);
        container->setDisplayName(QStringLiteral("Player panel"));
        layout->addWidget(container);
        edit = new QLineEdit(&window);
        layout->addWidget(edit);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Destroying the control and then delivering deferred deletes, so that its widget is really
    // gone, is what lets CoFreeUnusedLibraries unload the library; the last test shows it stays
    // loaded while that widget awaits deletion.
    void TearDown() override
    {
        container->destroyControl();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CoFreeUnusedLibraries();
    }

    QWidget window;
    ControlContainer* container = nullptr;
    QLineEdit* edit = nullptr;
};

TEST_F(ControlContainerTest, ShowsTheControlMadeByProgIdAtTheExtentItTakes)
{
    ASSERT_EQ(container->createControl(QString::fromLatin1(testControlIndependentProgId)), S_OK);
    ASSERT_NE(container->controlWindow(), nullptr);
    EXPECT_EQ(container->controlWindow()->parentWidget(), container);
    // The container proposed its own size; the control keeps its extent.
    EXPECT_EQ(container->controlExtent(), testControlNormalExtent);
    EXPECT_EQ(container->controlWindow()->size(), testControlNormalExtent);
    // Any proposed extent, here 500 by 500, gives back the control's own.
    EXPECT_EQ(container->proposeExtent(QSize(500, 500)), testControlNormalExtent);

    // The pixels at both corners of the extent show the control's face colour and one 5 pixels
    // past its width does not, so the control is drawn at exactly its extent.
    const QImage face = container->grab().toImage();
    EXPECT_EQ(face.pixel(5, 5), testControlFace);
    EXPECT_EQ(face.pixel(testControlNormalExtent.width() - 1, testControlNormalExtent.height() - 1),
              testControlFace);
    EXPECT_NE(face.pixel(testControlNormalExtent.width() + 5, 5), testControlFace);
}

TEST_F(ControlContainerTest, TheControlReadsTheAmbientDisplayName)
{
    ASSERT_EQ(container->createControl(QString::fromLatin1(testControlProgId)), S_OK);
    EXPECT_EQ(property(container->control(), DISPID_TESTCONTROL_DISPLAYNAME).bstrVal(),
              QStringLiteral("Player panel"));
}

TEST_F(ControlContainerTest, SiteNotificationsBecomeSignals)
{
    ASSERT_EQ(container->createControl(QString::fromLatin1(testControlProgId)), S_OK);
    QSignalSpy viewChanged(container, &ControlContainer::viewChanged);
    QSignalSpy modified(container, &ControlContainer::modified);
    QSignalSpy focusTaken(container, &ControlContainer::focusTaken);

    // Compact mode raises one view change, after which the size hint follows the new extent.
    ASSERT_EQ(call(container->control(), DISPID_TESTCONTROL_SETCOMPACT, Variant(true)), S_OK);
    EXPECT_EQ(viewChanged.count(), 1);
    EXPECT_EQ(container->controlExtent(), testControlCompactExtent); // read again on view changed
    EXPECT_EQ(container->sizeHint(), testControlCompactExtent);

    // Marking the control modified reaches the container as exactly one modified signal.
    ASSERT_EQ(call(container->control(), DISPID_TESTCONTROL_MARKMODIFIED), S_OK);
    EXPECT_EQ(modified.count(), 1);

    window.activateWindow();
    // Focus moving into the control's window raises focusTaken once and no further view change.
    container->controlWindow()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(focusTaken.count(), 1);
    EXPECT_EQ(viewChanged.count(), 1);
}

TEST_F(ControlContainerTest, KeysReachTheControlsAcceleratorsBeforeTheWindowsShortcuts)
{
    ASSERT_EQ(container->createControl(QString::fromLatin1(testControlProgId)), S_OK);
    QShortcut windowShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), &window);
    QSignalSpy shortcutFired(&windowShortcut, &QShortcut::activated);
    window.activateWindow();
    edit->setFocus();

    // Ctrl+P is one of the control's accelerators, so the control counts it and the window's
    // shortcut on the same keys never fires, even though the edit holds the focus.
    QTest::keyClick(edit, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(property(container->control(), DISPID_TESTCONTROL_ACCELERATORS).lVal(), 1);
    EXPECT_EQ(shortcutFired.count(), 0);

    QTest::keyClick(edit, Qt::Key_Q); // not the control's: the edit gets it
    EXPECT_EQ(property(container->control(), DISPID_TESTCONTROL_ACCELERATORS).lVal(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("q"));
}

TEST_F(ControlContainerTest, HotKeysArePassedToTheControl)
{
    ASSERT_EQ(container->createControl(QString::fromLatin1(testControlProgId)), S_OK);
    // F9 alone is taken and Alt+F9 is refused; the control's hot-key count of 1 shows that only
    // the taken one reached it.
    EXPECT_TRUE(container->sendHotKey(Qt::NoModifier, Qt::Key_F9));
    EXPECT_FALSE(container->sendHotKey(Qt::AltModifier, Qt::Key_F9));
    EXPECT_EQ(property(container->control(), DISPID_TESTCONTROL_HOTKEYS).lVal(), 1);
}

TEST_F(ControlContainerTest, CreationFailuresAreGivenBack)
{
    // An unknown ProgID fails with CO_E_CLASSSTRING and leaves no control.
    EXPECT_EQ(container->createControl(QStringLiteral("VYK.NoSuchControl")), CO_E_CLASSSTRING);
    EXPECT_EQ(container->control(), nullptr);
    // The component categories manager is a class but not a control.
    EXPECT_EQ(container->createControl(QStringLiteral("{0002E005-0000-0000-C000-000000000046}")),
              E_NOINTERFACE);
    EXPECT_EQ(container->control(), nullptr);
}

// Both createControl and the thread check refuse any thread but the GUI thread, whether or not COM
// is initialised on it.
TEST_F(ControlContainerTest, ControlWindowsAreRefusedOffTheGuiThread)
{
    HRESULT fromWorker = S_OK;
    HRESULT checkOnWorker = S_OK;
    std::thread worker([&] {
        // Tried before COM is set up on the worker, creation is refused with RPC_E_WRONG_THREAD.
        fromWorker = container->createControl(QString::fromLatin1(testControlProgId));
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        checkOnWorker = platform::ui::checkControlWindowThread(QStringLiteral("test"));
        CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(fromWorker, RPC_E_WRONG_THREAD);
    EXPECT_EQ(checkOnWorker, RPC_E_WRONG_THREAD); // an STA, but not the GUI thread
    // On the GUI thread the same check passes.
    EXPECT_EQ(platform::ui::checkControlWindowThread(QStringLiteral("test")), S_OK);
}

TEST_F(ControlContainerTest, TheLibraryStaysWhileAWidgetOfItAwaitsDeletion)
{
    ASSERT_EQ(container->createControl(QString::fromLatin1(testControlProgId)), S_OK);
    // The library is loaded while its control exists.
    ASSERT_TRUE(platform::loadedComponentLibraries().contains(controlPath()));
    container->destroyControl(); // the control is released; its widget is deleted later
    // An idle library leaves at the second look after the delay: with no delay, two calls unload it.
    const auto freeIdleLibraries = [] {
        CoFreeUnusedLibrariesEx(0, 0);
        CoFreeUnusedLibrariesEx(0, 0);
    };
    freeIdleLibraries();
    EXPECT_TRUE(platform::loadedComponentLibraries().contains(controlPath()));

    // Only after the deferred deletion has run is the control's widget gone, and the next idle
    // pass then unloads the library.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    freeIdleLibraries();
    EXPECT_FALSE(platform::loadedComponentLibraries().contains(controlPath()));
}

} // namespace

// The FTP object's About box (the library registered into a registry of the test's own, so the object makes
// its parser and names its error source): modal over the active window, with its caption, icon and version,
// ended by OK and by Escape; an object of another thread's apartment, or one living in the host apartment for
// a multithreaded client, shows nothing and fails with RPC_E_WRONG_THREAD and error info.
#include "ftp/object/about_box.h"
#include "ftp/object/ftp_object.h"

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/com/marshal.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace ftp;

namespace {

// Members are built in declaration order, so the TempRegistry exists before the library registers
// into it and outlives it on teardown.
class FtpAboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.load(QStringLiteral(VYK_FTP_LIBRARY)));
        // Registering makes the ProgID usable by platform::createInstance in the second test.
        ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
    }

    // The error info the calling thread holds: "source: description".
    static QString takenErrorInfo()
    {
        // GetErrorInfo hands over the thread's error info and clears it, so each call sees only
        // the latest error; with none it returns S_FALSE and "(none)" is reported.
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.put()) != S_OK) return QStringLiteral("(none)");
        QString source, description;
        info->GetSource(&source);
        info->GetDescription(&description);
        return source + QStringLiteral(": ") + description;
    }

    TempRegistry registry;
    LoadedComponentLibrary library;
};

// The expected text, as takenErrorInfo joins source and description with ": ".
const QString wrongThread = QStringLiteral("VYK.FTP.1: The About box can only be shown on the GUI thread.");

TEST_F(FtpAboutBox, ShowsOverTheActiveWindowAndEndsWithOkOrEscape)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    ComPtr<CFTP> ftpObject;
    ASSERT_EQ(CFTP::create(ftpObject), S_OK);
    QString version;
    ftpObject->get_Version(&version);

    // The same box is shown twice, first ended by OK, then by Escape.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "OK");
        // The box must open over the active window, so the owner is activated again before each
        // round.
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner, 20000));
        bool shown = false;
        // A zero timer fires inside About's modal loop, so the lambda finds the box as the active
        // modal widget, checks it and ends it; an ASSERT here leaves only the lambda.
        QTimer::singleShot(0, &owner, [&] {
            auto* box = dynamic_cast<CAboutBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = true;
            EXPECT_EQ(box->windowTitle(), "About VYK FTP control");
            EXPECT_EQ(box->parentWidget(), &owner);
            // The dialog's items are named "item" followed by their resource id.
            auto* icon = box->findChild<QLabel*>(QStringLiteral("item%1").arg(IDC_ABOUT_ICON));
            ASSERT_NE(icon, nullptr);
            EXPECT_FALSE(icon->pixmap().isNull());
            auto* text = box->findChild<QLabel*>(QStringLiteral("item%1").arg(IDC_ABOUT_VERSION));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), "Version " + version);
            if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->findChild<QPushButton*>(QStringLiteral("item%1").arg(IDC_ABOUT_OK))->click();
            }
        });
        // If the box never ends, the guard rejects it after 20 seconds so About returns and the
        // test fails instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the About box did not end";
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
        });
        guard.start(20000);
        // About returns only once the box has ended.
        EXPECT_EQ(ftpObject->About(), S_OK);
        EXPECT_TRUE(shown);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(FtpAboutBox, AnObjectOfAnotherApartmentShowsNothing)
{
    for (const DWORD model : {DWORD(COINIT_APARTMENTTHREADED), DWORD(COINIT_MULTITHREADED)}) {
        const bool multithreaded = model == COINIT_MULTITHREADED;
        SCOPED_TRACE(multithreaded ? "made by ProgID from a multithreaded apartment"
                                   : "made on a worker's own");
        HRESULT result = S_OK;
        QString error;
        bool proxy = false;
        std::thread worker([&] {
            // A failed ASSERT here leaves only the thread's lambda; the checks after join then
            // fail.
            ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, model)));
            if (multithreaded) {
                // The object lives in the host apartment; its vtable is called there.
                ComPtr<IDispatch> made;
                ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FTP"), made), S_OK);
                // From a multithreaded apartment the object is made in the host apartment, so the
                // caller holds a proxy.
                proxy = platform::isProxy(made.get());
                // The call runs in the object's own apartment, and the error info is taken on that
                // same thread, since it is kept per thread.
                platform::Apartment::runOn(platform::apartmentOf(made.get()), [&] {
                    ComPtr<IFTP> own;
                    HRESULT hr = made->QueryInterface(own.put());
                    // result is set only if QueryInterface succeeds, so a failed query leaves S_OK
                    // and the check below fails.
                    if (SUCCEEDED(hr)) hr = result = own->About();
                    error = takenErrorInfo();
                    return hr;
                });
            } else {
                // Made directly on the worker's own single-threaded apartment, which is not the
                // GUI thread.
                ComPtr<CFTP> made;
                ASSERT_EQ(CFTP::create(made), S_OK);
                result = made->About();
                error = takenErrorInfo();
            }
            // Both ComPtrs are out of scope by here, so the objects are released before the
            // apartment closes.
            CoUninitialize();
        });
        worker.join();
        EXPECT_EQ(proxy, multithreaded);
        EXPECT_EQ(result, RPC_E_WRONG_THREAD);
        EXPECT_EQ(error, wrongThread);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace

// The search paths page as the suite meets it, in a temporary registry with the settings bags and VykDialogs
// registered: its registration, and the page in a property frame over two audio managers, edited through
// its buttons and the folder dialog, writing its list into both, which a new manager reads back.
#include "dialogs/folder_dialog.h"
#include "dialogs/search_paths_page.h"
#include "platform/com/activation.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/recording_ui_services.h"
#include "testing/temp_registry.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace dialogs;

// The class key of the page under HKEY_CLASSES_ROOT, built from its class id, is used by the
// registration checks.
const QString kClassKey = QStringLiteral("CLSID\\") + CLSID_PathsPage.toString();

class SearchPathsPageComponentTest : public TempRegistryTest {
protected:
    // Registers both libraries into the temporary registry that the base fixture sets up. The
    // ProgID lookups and createInstance calls in the tests rely on these registrations.
    void SetUp() override
    {
        ASSERT_TRUE(m_propBags.load(QStringLiteral(VYK_PROP_BAGS_LIBRARY)));
        ASSERT_EQ(m_propBags.call("DllRegisterServer"), S_OK);
        ASSERT_TRUE(m_dialogs.load(QStringLiteral(VYK_DIALOGS_LIBRARY)));
        ASSERT_EQ(m_dialogs.call("DllRegisterServer"), S_OK);
        ASSERT_TRUE(dir.isValid());
    }

    // Reads the list through Count and then Item with an int32 Variant index. EXPECT rather than
    // ASSERT lets it still return a list when a call fails.
    static QStringList SearchPathsOf(IVYKSearchPaths* paths)
    {
        QStringList listed;
        LONG count = 0;
        EXPECT_EQ(paths->get_Count(&count), S_OK);
        for (LONG i = 0; i < count; ++i) {
            QString path;
            EXPECT_EQ(paths->get_Item(Variant(std::int32_t(i)), &path), S_OK);
            listed << path;
        }
        return listed;
    }

    // The button with this text in a window.
    static QPushButton* ButtonOf(QWidget* window, const QString& text)
    {
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible()) return button;
        return nullptr;
    }

    RecordingUiServices services;
    ScopedUiServices installed{services};
    QTemporaryDir dir;

private:
    // Declared last, the loaded libraries are destroyed before the temporary folder and the ui
    // services.
    LoadedComponentLibrary m_propBags;
    LoadedComponentLibrary m_dialogs;
};

TEST_F(SearchPathsPageComponentTest, ItsProgIdsNameThePageWhoseClassKeyNamesNoProgId)
{
    // Both the versioned and the version-independent ProgID must resolve to CLSID_PathsPage.
    for (const char* progId : {"VYK.SearchPathsPage", "VYK.SearchPathsPage.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_PathsPage) << progId;
    }
    platform::RegistryKey key;
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, kClassKey), ERROR_SUCCESS);
    EXPECT_EQ(key.stringValue(QString()), QStringLiteral("Search Paths Page"));
    // The class key itself carries none of these subkeys, even though its ProgIDs resolve to it.
    for (const char* absent : {"ProgID", "VersionIndependentProgID", "TypeLib"})
        EXPECT_NE(
            platform::RegistryKey().open(HKEY_CLASSES_ROOT, kClassKey + u'\\' + QString::fromLatin1(absent)),
            ERROR_SUCCESS)
            << absent;
    platform::RegistryKey server;
    ASSERT_EQ(server.open(HKEY_CLASSES_ROOT, kClassKey + QStringLiteral("\\InprocServer32")), ERROR_SUCCESS);
    EXPECT_EQ(server.stringValue(QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));
    // The Programmable subkey, by contrast, is expected to exist.
    EXPECT_EQ(platform::RegistryKey().open(HKEY_CLASSES_ROOT, kClassKey + QStringLiteral("\\Programmable")),
              ERROR_SUCCESS);

    ComPtr<IPropertyPage> page;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.SearchPathsPage"), page), S_OK);
    // The page created by ProgID must also answer IVYKPageOrder and report priority 20.
    auto order = page.as<IVYKPageOrder>();
    ASSERT_TRUE(order);
    SHORT priority = 0;
    EXPECT_EQ(order->get_Priority(&priority), S_OK);
    EXPECT_EQ(priority, 20);
}

TEST_F(SearchPathsPageComponentTest, ThePageInAFrameOverTwoManagersWritesTheirListWhichANewManagerReads)
{
    const QString old = dir.filePath(QStringLiteral("old"));
    const QString records = dir.filePath(QStringLiteral("Records"));
    ASSERT_TRUE(QDir().mkpath(old));
    ASSERT_TRUE(QDir().mkpath(records + QStringLiteral("/Court 1")));
    {
        ComPtr<IVYKSearchPaths> seed;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), seed), S_OK);
        ASSERT_EQ(seed->Append(QStringLiteral("FILE://") + old), S_OK);
        ASSERT_EQ(seed->Save(), S_OK);
    }
    ComPtr<IVYKSearchPaths> first, second;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), first), S_OK);
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), second), S_OK);
    ComPtr<IVYKPropertyFrame> frame;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.PropertyFrame"), frame), S_OK);
    // CAUUID points at a non-const GUID, so the class id is copied into a local first.
    CLSID pageClsid = CLSID_PathsPage;
    IUnknown* objects[] = {first.get(), second.get()};
    // One page class over both managers, so the page edits a single list for the two.
    ASSERT_EQ(frame->AddPages(CAUUID{1, &pageClsid}, 2, objects), S_OK);

    // In the frame: Add Folder with the listed folder selected, the folder dialog starting there and
    // taking Records/Court 1; then the old folder removed and OK pressed.
    QStringList shownFirst, shownAfterAdd;
    QString dialogStart;
    // Step 0 waits for the filled list. Step 1 waits for the folder dialog after Add Folder. Step
    // 2 removes the old folder and presses OK. Step 3 marks the end.
    int step = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Between one modal window and the next, ticks find nothing and do nothing.
        if (!modal) return;
        // The folder dialog is checked first because, while it is open, it is the active modal
        // window above the frame.
        if (auto* folderDialog = dynamic_cast<CFolderDlg*>(modal); folderDialog && step == 1) {
            // Before any selection, ResultPath is the start path the page handed to the dialog.
            dialogStart = folderDialog->ResultPath();
            folderDialog->Tree()->SelectPath(records + QStringLiteral("/Court 1"));
            folderDialog->OkButton()->click();
            step = 2;
            return;
        }
        auto* list = modal->findChild<QListWidget*>();
        // The folder dialog may still be the active modal window just after its OK, so it is
        // skipped here.
        if (!list || dynamic_cast<CFolderDlg*>(modal)) return;
        // count() > 0 waits until the page has filled its list from the managers.
        if (step == 0 && list->count() > 0) {
            for (int i = 0; i < list->count(); ++i)
                shownFirst << list->item(i)->text();
            list->setCurrentRow(0);
            step = 1;
            // Queued, so the click and the folder dialog it opens run after this handler returns.
            // The poll can then find that dialog on a later tick.
            QMetaObject::invokeMethod(ButtonOf(modal, QStringLiteral("Add &Folder")), "click",
                                      Qt::QueuedConnection);
        } else if (step == 2) {
            for (int i = 0; i < list->count(); ++i)
                shownAfterAdd << list->item(i)->text();
            // After the add, the chosen folder is on top, so row 1 is the old folder.
            list->setCurrentRow(1);
            ButtonOf(modal, QStringLiteral("&Remove"))->click();
            step = 3;
            // Stopped before OK, so no tick runs against the closing frame.
            poll.stop();
            ButtonOf(modal, QStringLiteral("OK"))->click();
        }
    });
    poll.start(5);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the frame did not end";
        // Rejects every modal window, innermost first, so the nested loops all unwind.
        while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    });
    guard.start(30000);
    LONG code = -1;
    ASSERT_EQ(frame.as<IVYKDialog>()->DoModal(0, 0, 0, QStringLiteral("Search Paths"), &code), S_OK);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(shownFirst, QStringList{old}); // one list held by both, without its "FILE://"
    EXPECT_EQ(dialogStart, old);
    EXPECT_EQ(shownAfterAdd, (QStringList{records + QStringLiteral("/Court 1"), old}));

    const QStringList expected{QStringLiteral("file://") + records + QStringLiteral("/Court 1")};
    EXPECT_EQ(SearchPathsOf(first.get()), expected);
    EXPECT_EQ(SearchPathsOf(second.get()), expected);
    ComPtr<IVYKSearchPaths> fresh;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), fresh), S_OK);
    // A manager created afterwards sees the same list, so OK has also saved it.
    EXPECT_EQ(SearchPathsOf(fresh.get()), expected);
    // Success must show no message box.
    EXPECT_TRUE(services.boxes().empty());
}

} // namespace

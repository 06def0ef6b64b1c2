// A page derived from the audio page base in the suite's property frame ("VYK.PropertyFrame", made by its
// ProgID from the dialogs library in a registry of the test's own), shown offscreen without buttons as the
// browse frame shows it: the folders tree shows Computer and selects the default folder, the store tree lists
// the folder in both orders, a leaf is described; Cancel pressed from the page closes the frame, and the page
// shown again in the reused frame starts afresh.
#include "browser/page/audio_page.h"

#include "browser/page/tests/store_names.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/ui/page_events.h"
#include "testing/component_registry.h"
#include "testing/recording_ui_services.h"
#include "testing/temp_registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

class BrowsePage final : public platform::ComObject<BrowsePage, CAudioPage> {
public:
    BrowsePage() { setAudioPage(AudioPageTemplate(), QStringLiteral("Disk")); }
    int fileSearches = 0;

protected:
    bool BeginFileSearch(const CNodeInfo* node, const QString& pattern) override
    {
        ++fileSearches;
        return CAudioPage::BeginFileSearch(node, pattern);
    }
};

TEST(AudioPageInFrame, BrowsesAStoreFolderAndStartsAfreshWhenShownAgain)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    TempRegistry registry;
    RecordingUiServices services;
    ScopedUiServices installed{services};
    LoadedComponentLibrary dialogs;
    ASSERT_TRUE(dialogs.load(QStringLiteral(VYK_DIALOGS_LIBRARY)));
    ASSERT_EQ(dialogs.call("DllRegisterServer"), S_OK);

    QTemporaryDir dir;
    for (const QString& name :
         {StoreName(QStringLiteral("Court 1"), StartOf(2026, 12, 14, 9)),
          StoreName(QStringLiteral("Court 2"), StartOf(2026, 12, 15, 9)),
          StoreName(QStringLiteral("Court 2"), StartOf(2026, 12, 14, 9), QStringLiteral("vyk"))}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    ComPtr<BrowsePage> page;
    ASSERT_EQ(BrowsePage::create(page), S_OK);
    page->SetDefaultFolder(dir.path());
    ComPtr<IVYKPropertyFrame> frame;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.PropertyFrame"), frame), S_OK);
    ASSERT_EQ(frame->AddPage(static_cast<IPropertyPage*>(page.get())), S_OK);
    ASSERT_EQ(frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE), S_OK);
    ComPtr<IVYKDialog> dialog;
    ASSERT_EQ(frame->QueryInterface(IID_IVYKDialog, dialog.putVoid()), S_OK);

    QPointer<QWidget> firstForm;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "the frame reused");
        ASSERT_EQ(dialog->Show(), S_OK);
        ASSERT_NE(page->form(), nullptr);
        EXPECT_TRUE(page->form()->isVisible());
        if (run == 0) firstForm = page->form();
        FolderTreeModel* model = page->FolderModel();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->nodeInfo(model->index(0, 0))->GetDisplayName(), QStringLiteral("Computer"));
        EXPECT_EQ(model->nodeInfo(page->FolderTree()->currentIndex())->GetPath(), dir.path());

        QTreeWidget* store = page->StoreTree();
        ASSERT_EQ(store->topLevelItemCount(), 2);
        EXPECT_EQ(store->topLevelItem(1)->text(0), QStringLiteral("Court 2"));
        const int searches = page->fileSearches;
        page->OnSwitchSortOrder();
        ASSERT_EQ(store->topLevelItemCount(), 2);
        EXPECT_EQ(store->topLevelItem(0)->childCount(), 2); // Court 1, and Court 2's shortcut
        page->OnSwitchSortOrder();
        EXPECT_EQ(page->fileSearches, searches);

        store->setCurrentItem(store->topLevelItem(0)->child(0));
        EXPECT_EQ(page->InfoLine()->text(), QStringLiteral("Range: 09:00:00 -> 09:02:30.\n"));

        EXPECT_TRUE(pressFrameButton(page->form(), FrameButton::Cancel));
        LONG code = 0;
        EXPECT_EQ(dialog->get_ReturnCode(&code), S_OK);
        EXPECT_EQ(code, 2);
        if (page->form()) {
            EXPECT_FALSE(page->form()->isVisible());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(firstForm.isNull()); // the page's widget died with the frame's window
    }
    frame.reset();
    dialog.reset();
    QLocale::setDefault(saved);
}

} // namespace

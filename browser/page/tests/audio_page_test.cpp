// The audio page base on a page derived from it, hosted in a widget offscreen: the folders tree shows
// Computer, expands lazily and selects the default folder by its path; the store tree lists a generated
// store folder in both orders and switches without listing again; the information line describes a leaf
// from its files' names and sizes; placeholders, the path walk's prefix trap and a page activated again
// after its widget died.
#include "browser/page/audio_page.h"

#include "browser/page/tests/store_names.h"
#include "platform/com/com_object.h"
#include "testing/recording_ui_services.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Sets the process-wide default locale for one scope. m_saved is constructed before the body runs,
// so it holds the previous default, which the destructor puts back for later tests.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// A page derived from the base that counts its listings and can make one folder fail to list.
class TestAudioPage final : public platform::ComObject<TestAudioPage, CAudioPage> {
public:
    // Every instance is built from the audio page template under the Disk name.
    TestAudioPage() { setAudioPage(AudioPageTemplate(), QStringLiteral("Disk")); }

    int folderEnums = 0;
    int fileSearches = 0;
    int leavesSelected = 0;
    int noLeafSelected = 0;
    int destroyed = 0;
    // When set, listing the folder with exactly this path fails with E_FAIL; the listing is still
    // counted.
    QString failingFolder;

protected:
    HRESULT BeginFolderEnum(const CNodeInfo* node) override
    {
        ++folderEnums;
        if (node && !failingFolder.isEmpty() && node->GetPath() == failingFolder) return E_FAIL;
        return CAudioPage::BeginFolderEnum(node);
    }
    bool BeginFileSearch(const CNodeInfo* node, const QString& pattern) override
    {
        ++fileSearches;
        return CAudioPage::BeginFileSearch(node, pattern);
    }
    // These three hooks only count, so tests can tell how often the base reports a leaf, no leaf,
    // or the widget's death.
    void OnLeafSelected(CEnumFiles*) override { ++leavesSelected; }
    void OnNoLeafSelected() override { ++noLeafSelected; }
    void OnDestroyPage() override { ++destroyed; }
};

// Creates an empty file; a failed open records a fatal failure and returns from this helper only.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The store tree as lines: groups, and their children indented.
QStringList treeLines(QTreeWidget* tree)
{
    // Each group's text comes first, followed by its children prefixed with two spaces, so one
    // list compares a whole tree order.
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        lines << group->text(0);
        for (int j = 0; j < group->childCount(); ++j)
            lines << QStringLiteral("  ") + group->child(j)->text(0);
    }
    return lines;
}

// Each test gets a temporary folder holding a store folder with a sub-folder, plus rec/inner and
// records for the prefix walk. It also gets a page whose default folder is the store.
class AudioPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = dir.filePath(QStringLiteral("store"));
        QDir().mkpath(store);
        QDir().mkpath(dir.filePath(QStringLiteral("rec/inner")));
        QDir().mkpath(dir.filePath(QStringLiteral("records")));
        QDir().mkpath(dir.filePath(QStringLiteral("store/sub")));
        // Six names are store files counted by later tests. The uppercased Court 3 name shows the
        // extension matches in any case, and the VYK extension makes Court 2's shortcut. The last
        // three names are not among the six.
        for (const QString& name :
             {StoreName(QStringLiteral("Court 1"), StartOf(2026, 12, 14, 9)),
              StoreName(QStringLiteral("Court 1"), StartOf(2026, 12, 14, 10)),
              StoreName(QStringLiteral("court 1"), StartOf(2026, 12, 15, 9)),
              StoreName(QStringLiteral("Court 2"), StartOf(2026, 12, 14, 11)),
              StoreName(QStringLiteral("Court 2"), StartOf(2026, 12, 14, 12), QStringLiteral("VYK")),
              StoreName(QStringLiteral("Court 3"), StartOf(2026, 12, 14, 12)).toUpper(), // ".WAV"
              QStringLiteral("notes.txt"), QStringLiteral("_x_01DD6B3A5C1E8000.wav"),
              QStringLiteral("Court 4_x_0000000000000000.wav")})
            touch(store + QLatin1Char('/') + name);
        ASSERT_EQ(TestAudioPage::create(page), S_OK);
        page->SetDefaultFolder(store);
    }
    void TearDown() override
    {
        // After the widget died there is no form, so Deactivate is called only while one exists.
        if (page->form()) page->Deactivate();
    }
    void activate(QWidget& host)
    {
        host.resize(700, 420);
        const QRect rect(5, 5, 680, 400);
        // The page sits in a 680 by 400 rectangle inside the 700 by 420 host; activation and
        // showing must both succeed before the host is shown.
        ASSERT_EQ(page->Activate(&host, &rect, TRUE), S_OK);
        ASSERT_EQ(page->Show(1), S_OK);
        host.show();
    }
    QModelIndex current() const { return page->FolderTree()->currentIndex(); }
    // Requires a current node, since nodeInfo gives none for the top level.
    QString currentPath() const { return page->FolderModel()->nodeInfo(current())->GetPath(); }
    // Selects a folder below the Computer root.
    bool select(const QString& path) { return page->SelectFolder({}, path); }

    // Declared before installed, which holds it, so the services outlive their installation; page
    // is declared last and so is released first.
    RecordingUiServices services;
    ScopedUiServices installed{services};
    QTemporaryDir dir;
    QString store;
    QWidget frame;
    ComPtr<TestAudioPage> page;
};

TEST_F(AudioPageTest, FirstShowListsTheRootsAndSelectsTheDefaultFolderByItsPath)
{
    activate(frame);
    FolderTreeModel* model = page->FolderModel();
    // Two roots at the top level, Computer then Network.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->nodeInfo(model->index(0, 0))->GetDisplayName(), QStringLiteral("Computer"));
    EXPECT_EQ(model->nodeInfo(model->index(1, 0))->GetDisplayName(), QStringLiteral("Network"));
    EXPECT_EQ(currentPath(), store);
    EXPECT_EQ(page->CurrentFolder(), store);
    EXPECT_EQ(page->FolderLine()->toolTip(), store);
    EXPECT_EQ(model->rowCount(current()), 0);
    EXPECT_TRUE(model->hasPlaceholder(current())); // "sub" is not listed until the store folder expands
    EXPECT_EQ(page->SortLabel()->text(), QStringLiteral("&Location / Days"));
    EXPECT_EQ(page->SortSwitch()->toolTip(), QStringLiteral("Switch sort order"));
    EXPECT_FALSE(page->SortSwitch()->icon().isNull());
    // Wait cursors were shown while listing, and each one was taken down again.
    EXPECT_GT(services.waitCursorsShown(), 0);
    EXPECT_EQ(services.waitCursorDepth(), 0);

    // Help with an empty topic goes to Playback.hlp with context 0.
    EXPECT_EQ(page->Help(QString()), S_OK);
    ASSERT_EQ(services.helpCalls().size(), 1u);
    EXPECT_EQ(services.helpCalls()[0].helpFile, QStringLiteral("Playback.hlp"));
    EXPECT_EQ(services.helpCalls()[0].contextId, 0u);
}

TEST_F(AudioPageTest, ListsStoreNamesByLocationAndByDayAndSwitchesWithoutListingAgain)
{
    DefaultLocale english("en_US");
    activate(frame);
    EXPECT_EQ(page->StoreFiles()->GetFileCount(), 6);
    const QStringList byLocation = treeLines(page->StoreTree());
    // By location, the lowercase court 1 file joins the Court 1 group, and both Court 1 files of
    // December 14 make one day entry. Court 2 shows that day twice: once for the store file and
    // once for its shortcut.
    EXPECT_EQ(byLocation,
              QStringList({"Court 1", "  Monday, December 14, 2026", "  Tuesday, December 15, 2026",
                           "Court 2", "  Monday, December 14, 2026", "  Monday, December 14, 2026", "COURT 3",
                           "  Monday, December 14, 2026"}));
    const int searches = page->fileSearches;
    EXPECT_EQ(searches, 2); // store files, then shortcuts

    // The day order reuses the files already listed; court 1 keeps its own spelling under December
    // 15.
    page->OnSwitchSortOrder();
    EXPECT_EQ(page->SortLabel()->text(), QStringLiteral("&Day / Locations"));
    EXPECT_EQ(treeLines(page->StoreTree()),
              QStringList({"Monday, December 14, 2026", "  Court 1", "  Court 2", "  Court 2", "  COURT 3",
                           "Tuesday, December 15, 2026", "  court 1"}));
    page->OnSwitchSortOrder();
    EXPECT_EQ(treeLines(page->StoreTree()), byLocation);
    // Switching both ways left the search count at two, so neither switch listed the folder again.
    EXPECT_EQ(page->fileSearches, searches);
}

TEST_F(AudioPageTest, ShortcutsAreListedOnlyWhileIncluded)
{
    activate(frame);
    page->SetIncludeShortcuts(false);
    // Moving away and back lists the store again, now without the shortcut: five files, and Court
    // 2 has a single day.
    select(dir.path());
    select(store);
    EXPECT_EQ(page->StoreFiles()->GetFileCount(), 5);
    EXPECT_EQ(page->StoreTree()->topLevelItem(1)->childCount(), 1);
}

TEST_F(AudioPageTest, AFolderWithoutStoreFilesLeavesTheStoreTreeEmpty)
{
    activate(frame);
    EXPECT_TRUE(select(dir.filePath(QStringLiteral("records"))));
    EXPECT_EQ(page->StoreTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(page->InfoLine()->text().isEmpty());
    // An empty store tree reports no leaf and clears the information line.
    EXPECT_GT(page->noLeafSelected, 0);
}

TEST_F(AudioPageTest, SelectingWalksToTheDeepestFolderAndIsNotFooledByAPrefix)
{
    activate(frame);
    EXPECT_TRUE(select(dir.filePath(QStringLiteral("records"))));
    EXPECT_EQ(currentPath(), dir.filePath(QStringLiteral("records")));
    // rec is a prefix of records, which is current, yet the walk must stop at rec itself.
    EXPECT_TRUE(select(dir.filePath(QStringLiteral("rec"))));
    EXPECT_EQ(currentPath(), dir.filePath(QStringLiteral("rec")));
    // A missing last part fails the selection but leaves the deepest existing folder, rec/inner,
    // current.
    EXPECT_FALSE(select(dir.filePath(QStringLiteral("rec/inner/missing"))));
    EXPECT_EQ(currentPath(), dir.filePath(QStringLiteral("rec/inner")));
}

TEST_F(AudioPageTest, AFolderInsideHiddenFoldersIsReachedThoughListingsLeaveThemOut)
{
    const QString hidden = dir.filePath(QStringLiteral(".local/share/.stores/demo"));
    ASSERT_TRUE(QDir().mkpath(hidden));
    activate(frame);
    EXPECT_TRUE(select(hidden));
    EXPECT_EQ(currentPath(), hidden);
    FolderTreeModel* model = page->FolderModel();
    // Three parents up from demo lie .stores, share, then .local; each was made although folder
    // listings leave hidden folders out.
    const QModelIndex local = model->parent(model->parent(model->parent(current())));
    EXPECT_EQ(model->nodeInfo(local)->GetDisplayName(), QStringLiteral(".local"));
    // A hidden folder that does not exist is not reached.
    EXPECT_FALSE(select(dir.filePath(QStringLiteral(".missing/x"))));
}

TEST_F(AudioPageTest, ExpandingListsSubFoldersOnceAndAFailureKeepsThePlaceholder)
{
    activate(frame);
    QTreeView* tree = page->FolderTree();
    FolderTreeModel* model = page->FolderModel();
    select(dir.filePath(QStringLiteral("rec")));
    const QModelIndex rec = current();

    page->failingFolder = dir.filePath(QStringLiteral("rec"));
    // The failing listing cancels the expansion and keeps the placeholder, so the expand button
    // stays for another try.
    tree->expand(rec);
    EXPECT_FALSE(tree->isExpanded(rec));
    EXPECT_TRUE(model->hasPlaceholder(rec));
    EXPECT_TRUE(model->hasChildren(rec));

    page->failingFolder.clear();
    const int enums = page->folderEnums;
    tree->expand(rec);
    EXPECT_TRUE(tree->isExpanded(rec));
    ASSERT_EQ(model->rowCount(rec), 1);
    EXPECT_EQ(model->nodeInfo(model->index(0, 0, rec))->GetDisplayName(), QStringLiteral("inner"));
    tree->collapse(rec);
    tree->expand(rec);
    // Only the successful expansion listed; collapsing and expanding again reuses the children
    // already listed.
    EXPECT_EQ(page->folderEnums, enums + 1);

    const QModelIndex inner = model->index(0, 0, rec);
    tree->expand(inner); // a folder without sub-folders loses its expand button
    EXPECT_FALSE(model->hasChildren(inner));
}

TEST_F(AudioPageTest, TheInformationLineDescribesALeafFromItsNamesAndSizes)
{
    DefaultLocale german("de_DE");
    QTemporaryDir recorded;
    // Four 10 s Court 1 files start 10 s apart, giving three agreeing consecutive pairs, the least
    // the estimate accepts; a Court 2 file an hour later forms a separate leaf.
    for (int i = 0; i < 4; ++i) {
        store_fixture::StoreFile file;
        file.location = QStringLiteral("Court 1");
        file.start = StartOf(2026, 12, 14, 10, 0, 10 * i);
        file.durationMs = 10000;
        ASSERT_FALSE(store_fixture::writeStoreFile(recorded.path(), file).isEmpty());
    }
    store_fixture::StoreFile other;
    other.location = QStringLiteral("Court 2");
    other.start = StartOf(2026, 12, 14, 11);
    ASSERT_FALSE(store_fixture::writeStoreFile(recorded.path(), other).isEmpty());
    page->SetDefaultFolder(recorded.path());
    activate(frame);

    QTreeWidget* tree = page->StoreTree();
    QTreeWidgetItem* court1 = tree->topLevelItem(0);
    tree->setCurrentItem(court1);
    EXPECT_TRUE(page->InfoLine()->text().isEmpty()); // a group
    tree->setCurrentItem(court1->child(0));
    // The range ends 10 s after the last start at 10:00:30, and 40000 ms of audio rounds up to
    // 0:01.
    EXPECT_EQ(page->InfoLine()->text(),
              QStringLiteral("Range: 10:00:00 -> 10:00:40.\nContains approx 0:01 (hrs/mins) of audio. "));
    EXPECT_EQ(page->leavesSelected, 1);

    // Only the selected leaf's files were stated.
    auto* measured = dynamic_cast<CListedFile*>(page->StoreFiles()->GetLocationAt(0)->GetItem(0));
    auto* unmeasured = dynamic_cast<CListedFile*>(page->StoreFiles()->GetLocationAt(1)->GetItem(0));
    ASSERT_TRUE(measured && unmeasured);
    // Sizes are stated for the selected leaf's files only; Court 2's file stays unsized until its
    // leaf is chosen.
    EXPECT_TRUE(measured->IsSized());
    EXPECT_EQ(measured->GetSize(), DWORD(QFileInfo(measured->GetPath()).size()));
    EXPECT_FALSE(unmeasured->IsSized());
}

TEST_F(AudioPageTest, AShortcutLeafShowsItsStart)
{
    DefaultLocale german("de_DE");
    activate(frame);
    QTreeWidget* tree = page->StoreTree();
    // Court 2's second day entry is its shortcut, shown by its start only.
    tree->setCurrentItem(tree->topLevelItem(1)->child(1));
    EXPECT_EQ(page->InfoLine()->text(), QStringLiteral("Audio Shortcut.\nRange Start: 12:00:00"));
}

TEST_F(AudioPageTest, APageActivatedAgainAfterItsWidgetDiedStartsAfresh)
{
    {
        QWidget firstFrame;
        activate(firstFrame);
        select(dir.filePath(QStringLiteral("records")));
    } // the widget dies with its frame; the page is not deactivated
    // The widget's death reached the page once and dropped its folders tree and current folder.
    EXPECT_EQ(page->destroyed, 1);
    EXPECT_EQ(page->FolderTree(), nullptr);
    EXPECT_EQ(page->CurrentFolder(), QString());

    activate(frame);
    // Activating again reselects the default store folder and lists its six files afresh.
    EXPECT_EQ(currentPath(), store);
    EXPECT_EQ(page->StoreFiles()->GetFileCount(), 6);
}

} // namespace

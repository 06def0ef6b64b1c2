// The folder tree over a namespace of test mounts (which branches and drives the flags show, where a path
// lies against an item, the walk to a path) and the folder dialog over the running system's folders (the
// start path trimmed and selected, OK only with a folder chosen).
#include "dialogs/folder_dialog.h"

#include "testing/recording_ui_services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace dialogs;
using platform::shell::FolderNamespace;
using platform::shell::MountProbe;
using platform::shell::MountSources;

// A folder with the mount points of four drives (fixed, removable, optical, network), a home folder and a
// small tree of folders; the namespace sees those drives and that home folder.
class FolderTreeTest : public ::testing::Test {
protected:
    // Makes the folders the namespace and the tests walk. Besides records/a it makes rec and
    // recordsX, which share the start of the name "records" but are not inside it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // nfs/share is made inside the folder given as the network mount point. ComparePath can
        // then place a deeper path on that mount.
        for (const char* folder : {"home", "fixed", "usb", "cd", "nfs/share", "records/a", "rec", "recordsX"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        // Lays out a sysfs-style tree under sys. In it, disk sdb carries a removable file holding
        // "1". sdb is the disk whose /dev/sdb1 partition the mount table puts on usb.
        ASSERT_TRUE(QDir().mkpath(path("sys/block/sdb")));
        QFile removable(path("sys/block/sdb/removable"));
        ASSERT_TRUE(removable.open(QIODevice::WriteOnly));
        removable.write("1\n");
    }

    // Every test path is absolute and lies inside the temporary folder. The mount table and the
    // expected lists are all built from these paths.
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }

    // Returns a fresh namespace on each call. Its mounts come from the text below rather than the
    // running system, and its home is the home folder made in SetUp.
    FolderNamespace folders() const
    {
        MountSources sources;
        // Each line follows the mountinfo layout: the mount point is the fifth field and the
        // filesystem type follows the "-". Only the optical mount on cd is read-only ("ro").
        sources.mountInfoText = QStringLiteral("21 1 8:1 / %1 rw - ext4 /dev/sda1 rw\n"
                                               "22 1 8:17 / %2 rw - vfat /dev/sdb1 rw\n"
                                               "23 1 11:0 / %3 ro - iso9660 /dev/sr0 ro\n"
                                               "24 1 0:50 / %4 rw - nfs server:/export rw\n")
                                    .arg(path("fixed"), path("usb"), path("cd"), path("nfs"));
        // The probe reads sysfs under the fake sys folder, and its label folder is one SetUp never
        // makes.
        sources.sysfsRoot = path("sys");
        sources.labelFolder = path("no-labels");
        return FolderNamespace(MountProbe(sources), path("home"));
    }

    // The paths of a root's children after it is expanded, "+" marking those with a children button.
    static QStringList childrenOf(QTreeWidgetItem* root)
    {
        // Expanding first means the listing also covers children that the tree adds only when a
        // branch opens.
        root->setExpanded(true);
        QStringList shown;
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* child = root->child(i);
            // ShowIndicator keeps the children button whether or not children exist yet. A "+"
            // therefore marks an item the tree offers to open.
            const bool button = child->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
            shown << CFolderTreeCtrl::ItemPath(child) + (button ? QStringLiteral("+") : QString());
        }
        return shown;
    }

    // Members are destroyed in reverse order. The installed services go first, then services, then
    // the temporary folder with everything in it.
    QTemporaryDir dir;
    RecordingUiServices services;
    ScopedUiServices installed{services};
};

TEST_F(FolderTreeTest, FlagsChooseTheBranchesAndTheDrivesByKind)
{
    const QString home = path("home"), fixed = path("fixed"), usb = path("usb"), cd = path("cd"),
                  nfs = path("nfs");
    const QString open = QStringLiteral("+");
    struct Case {
        std::uint32_t flags;
        QStringList roots;
        QStringList computer;
        QStringList network;
    };
    // Each case traced. FolderTreeSearchPaths gives both roots: Computer lists home, the fixed,
    // usb and cd drives and "/", all with buttons, and Network lists nfs. RemovableDrivesClosed
    // alone lists usb and cd without buttons, and adding RemovableDrives gives them buttons.
    // FixedDrives gives home, fixed and "/". Network without NetworkDrives stays empty.
    const Case cases[] = {
        {FolderTreeSearchPaths,
         {"Computer", "Network"},
         {home + open, fixed + open, usb + open, cd + open, QStringLiteral("/+")},
         {nfs + open}},
        {FolderTreeComputer | FolderTreeRemovableDrivesClosed, {"Computer"}, {usb, cd}, {}},
        {FolderTreeComputer | FolderTreeRemovableDrives | FolderTreeRemovableDrivesClosed,
         {"Computer"},
         {usb + open, cd + open},
         {}},
        {FolderTreeComputer | FolderTreeFixedDrives, {"Computer"}, {home + open, fixed + open, "/+"}, {}},
        {FolderTreeNetwork | FolderTreeNetworkDrives, {"Network"}, {}, {nfs + open}},
        {FolderTreeNetwork, {"Network"}, {}, {}},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so no item or flag carries over between cases.
        CFolderTreeCtrl tree(folders(), nullptr);
        tree.Fill(c.flags);
        EXPECT_EQ(tree.Flags(), c.flags);
        QStringList roots;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            roots << tree.topLevelItem(i)->text(0);
        EXPECT_EQ(roots, c.roots) << c.flags;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = tree.topLevelItem(i);
            // The expected children are picked by the root's text, because a case may have only
            // one of the two roots.
            EXPECT_EQ(childrenOf(root), root->text(0) == QLatin1String("Computer") ? c.computer : c.network)
                << c.flags;
            // For example, FolderTreeNetwork alone leaves Network childless, so its button must
            // go.
            if (root->childCount() == 0) { // an empty branch loses its children button
                EXPECT_EQ(root->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator) << c.flags;
            }
        }
        EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0)); // the first root, selected and expanded
        EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    }
}

TEST_F(FolderTreeTest, ComparePathTellsWhereAPathLiesAgainstAnItem)
{
    CFolderTreeCtrl tree(folders(), nullptr);
    tree.Fill(FolderTreeSearchPaths);
    // The items under test are reached through SelectPath, so this relies on the walk that the
    // next test checks.
    ASSERT_TRUE(tree.SelectPath(path("records")));
    QTreeWidgetItem* records = tree.currentItem();
    ASSERT_TRUE(tree.SelectPath(path("rec")));
    QTreeWidgetItem* rec = tree.currentItem();
    // With FolderTreeSearchPaths, Fill puts Computer first and Network second, as the table above
    // expects.
    QTreeWidgetItem* computer = tree.topLevelItem(0);
    QTreeWidgetItem* network = tree.topLevelItem(1);
    struct Case {
        QString path;
        QTreeWidgetItem* item;
        int expected;
        const char* what;
    };
    // ComparePath answers 0 for the item's own folder, 1 for a path below it and -1 otherwise.
    // Matching is by whole path components and is case-sensitive, so recordsX is not under
    // records, and records is not under rec.
    const Case cases[] = {
        {path("records"), records, 0, "the folder itself"},
        {path("records") + QStringLiteral("/"), records, 0, "a trailing separator does not count"},
        {path("records/a"), records, 1, "below the folder"},
        {path("records/a/b"), records, 1, "deeper below"},
        {path("recordsX"), records, -1, "a sibling that starts with its name"},
        {path("records"), rec, -1, "the sibling-prefix trap"},
        {path("Records"), records, -1, "letter case counts"},
        {QStringLiteral("/anywhere"), computer, 1, "Computer holds every absolute path"},
        {QStringLiteral("relative"), computer, -1, "but no relative one"},
        {path("nfs/share"), network, 1, "Network holds what lies on a network mount"},
        {path("fixed"), network, -1, "and nothing else"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.ComparePath(c.path, c.item), c.expected) << c.what;
}

TEST_F(FolderTreeTest, SelectPathWalksDownAndStopsAtTheDeepestFolderOnTheWay)
{
    CFolderTreeCtrl tree(folders(), nullptr);
    tree.Fill(FolderTreeSearchPaths);
    // The walk goes down item by item to records and then a, and reports success only when it
    // reaches the full path.
    EXPECT_TRUE(tree.SelectPath(path("records/a")));
    QString selected;
    ASSERT_TRUE(tree.GetSelectedPath(selected));
    EXPECT_EQ(selected, path("records/a"));

    // A missing last component makes SelectPath answer false. The selection is still left on
    // records, the deepest folder it found.
    EXPECT_FALSE(tree.SelectPath(path("records/missing")));
    ASSERT_TRUE(tree.GetSelectedPath(selected));
    EXPECT_EQ(selected, path("records"));

    // usb is also reachable through "/", but the drive item under Computer is met first. So the
    // selection's parent is the Computer root.
    EXPECT_TRUE(tree.SelectPath(path("usb"))); // a drive below Computer comes before "/"
    EXPECT_EQ(tree.currentItem()->parent(), tree.topLevelItem(0));

    // GetSelectedPath answers false on a root, because a root has no file system path.
    tree.setCurrentItem(tree.topLevelItem(1)); // a root is no folder of the file system
    EXPECT_FALSE(tree.GetSelectedPath(selected));
}

TEST(FolderStartPath, IsTrimmedAtBothEnds)
{
    // Trimming drops blanks and trailing "/" or "\" separators at the ends but keeps a blank
    // inside the path. It reduces "///" to the single root "/" rather than to nothing, and leaves
    // an all-blank path empty.
    const std::pair<const char*, const char*> cases[] = {
        {"  /data/rec", "/data/rec"},
        {"/data/rec/ \t\n", "/data/rec"},
        {"/data/rec\\\\", "/data/rec"},
        {"/data/my rec ", "/data/my rec"},
        {"/data/rec//", "/data/rec"},
        {"///", "/"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& [given, trimmed] : cases)
        EXPECT_EQ(trimFolderStartPath(QString::fromLatin1(given)), QString::fromLatin1(trimmed)) << given;
}

// Unlike FolderTreeTest, the dialog builds its tree over the running system's folders, so only
// real folders under the temporary directory are used.
class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("records/a"))));
    }
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }

    QTemporaryDir dir;
    RecordingUiServices services;
    ScopedUiServices installed{services};
};

TEST_F(FolderDialogTest, TheTrimmedStartPathIsSelectedAndIsTheResult)
{
    CFolderDlg dialog(QStringLiteral("Add Folder"), FolderTreeSearchPaths);
    // The leading blanks and the trailing "/ \t" must both go, leaving exactly path("records").
    dialog.SetStartPath(QStringLiteral("  ") + path("records") + QStringLiteral("/ \t"));
    // Every check follows show(), so whatever the dialog does with the start path on showing has
    // already happened.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Folder"));
    EXPECT_EQ(dialog.ResultPath(), path("records"));
    EXPECT_EQ(dialog.PathLine()->text(), path("records"));
    // OK is enabled because a real folder is selected.
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    QString selected;
    ASSERT_TRUE(dialog.Tree()->GetSelectedPath(selected));
    EXPECT_EQ(selected, path("records"));

    // Choosing a root, which is no folder, keeps the result; choosing a folder takes it.
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0));
    // A root has no path, so choosing it leaves the previous result in place instead of clearing
    // it.
    EXPECT_EQ(dialog.ResultPath(), path("records"));
    EXPECT_TRUE(dialog.Tree()->SelectPath(path("records/a")));
    EXPECT_EQ(dialog.ResultPath(), path("records/a"));
    EXPECT_EQ(dialog.PathLine()->text(), path("records/a"));
}

TEST_F(FolderDialogTest, AMissingOrEmptyStartPathLeavesOkDisabled)
{
    {
        CFolderDlg dialog(QStringLiteral("Add Folder"), FolderTreeSearchPaths);
        // Here the walk still selects records, yet OK stays disabled. Reaching only part of the
        // start path does not count as choosing a folder.
        dialog.SetStartPath(path("records/missing"));
        dialog.show();
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        QString selected; // the walk stopped at the deepest folder on the way
        ASSERT_TRUE(dialog.Tree()->GetSelectedPath(selected));
        EXPECT_EQ(selected, path("records"));
    }
    CFolderDlg dialog(QStringLiteral("Add Folder"), FolderTreeSearchPaths);
    // The blank start path trims to empty, so nothing is walked and the selection stays on the
    // first root, as Fill leaves it.
    dialog.SetStartPath(QStringLiteral(" \t\n"));
    dialog.show();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Tree()->topLevelItem(0));
}

TEST_F(FolderDialogTest, DoModalAnswersOkWithTheFolderChosen)
{
    CFolderDlg dialog(QStringLiteral("Add Folder"), FolderTreeSearchPaths);
    dialog.SetStartPath(path("records"));
    // A zero-delay single shot runs only once an event loop spins, that is, inside DoModal's loop.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.Tree()->SelectPath(path("records/a"));
        dialog.OkButton()->click();
    });
    // If the click never ends the dialog, the guard fails the test after 20 seconds and rejects
    // the dialog, so the test does not hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
        ADD_FAILURE() << "the dialog did not end";
        dialog.reject();
    });
    guard.start(20000);
    // DoModal answers with the OK control's id rather than a plain accepted code.
    EXPECT_EQ(dialog.DoModal(), IDC_FOLDER_OK);
    EXPECT_EQ(dialog.ResultPath(), path("records/a"));
}

} // namespace

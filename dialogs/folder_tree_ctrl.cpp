/*
 * Builds the folder tree lazily. Fill clears the tree and adds one item, with a children button,
 * for each root the flags allow. Expanding an item lists its children once: through the namespace
 * object for a root, or by listing subfolder names for a folder. Each item carries its path, its
 * root and a listed flag in item data roles, and expansion, path comparison and selection all read
 * these three values. SelectPath walks down from the top level and expands each item the path lies
 * below, so selecting a path can list whole branches.
 */
#include "dialogs/folder_tree_ctrl.h"

#include "platform/ui/ui_services.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QThread>

using platform::shell::DriveKind;
using platform::shell::FolderEntry;
using platform::shell::FolderNamespace;
using platform::shell::FolderRoot;

namespace dialogs {

namespace {

// What an item carries: its folder's path (none for a root), which root it is, and whether its children
// were listed.
constexpr int PathRole = Qt::UserRole;
// Stored as an int and turned back into the enum by RootOf.
constexpr int RootRole = Qt::UserRole + 1;
// True once the children were added, or when the item was made without a children button;
// OnItemExpanding then does nothing.
constexpr int ListedRole = Qt::UserRole + 2;

FolderRoot RootOf(const QTreeWidgetItem* item)
{
    return FolderRoot(item->data(0, RootRole).toInt());
}

QIcon IconOf(QFileIconProvider::IconType type)
{
    // A function-local static, so one provider is made on first use and shared by every later
    // call.
    static const QFileIconProvider provider;
    return provider.icon(type);
}

QTreeWidgetItem* MakeItem(const FolderEntry& entry, bool withChildrenButton)
{
    auto* item = new QTreeWidgetItem(QStringList(entry.displayName));
    item->setData(0, PathRole, entry.path);
    item->setData(0, RootRole, int(entry.root));
    // An item without a children button is marked as already listed, so expanding it never lists
    // anything.
    item->setData(0, ListedRole, !withChildrenButton);
    // Computer and Network roots get their own icons, and a non-root entry of any drive kind but
    // Virtual gets a drive icon. Everything else gets the folder icon, including the subfolders
    // AddFolderChildren makes with DriveKind::Virtual.
    QFileIconProvider::IconType icon = QFileIconProvider::Folder;
    if (entry.root == FolderRoot::Computer) icon = QFileIconProvider::Computer;
    if (entry.root == FolderRoot::Network) icon = QFileIconProvider::Network;
    if (entry.root == FolderRoot::None && entry.drive != DriveKind::Virtual) icon = QFileIconProvider::Drive;
    item->setIcon(0, IconOf(icon));
    item->setChildIndicatorPolicy(withChildrenButton ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicator);
    return item;
}

// A parent that got no children loses its children button.
void AddChildren(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& children)
{
    parent->addChildren(children);
    // Checked after adding: a folder whose listing found nothing would otherwise keep an expand
    // arrow that opens onto nothing.
    if (children.isEmpty()) parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

} // namespace

// Delegates with a default-constructed namespace.
CFolderTreeCtrl::CFolderTreeCtrl(QWidget* parent) : CFolderTreeCtrl(FolderNamespace(), parent) {}

CFolderTreeCtrl::CFolderTreeCtrl(FolderNamespace folders, QWidget* parent)
    : QTreeWidget(parent), m_folders(std::move(folders))
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // itemExpanded fires for user clicks and for the setExpanded calls in Fill and SelectPath; the
    // listed flag keeps a second expansion from adding the children twice.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
}

void CFolderTreeCtrl::Fill(std::uint32_t flags)
{
    Q_ASSERT_X(thread() == QThread::currentThread(), "CFolderTreeCtrl::Fill", "called on the tree's thread");
    platform::ui::WaitCursor wait;
    clear();
    // Stored before any item is expanded, because TakesDrive reads m_flags when the first root's
    // drives are listed below.
    m_flags = flags;
    QList<QTreeWidgetItem*> roots;
    for (const FolderEntry& root : FolderNamespace::roots()) {
        // Any root that is not Computer is checked against FolderTreeNetwork.
        const std::uint32_t wanted =
            root.root == FolderRoot::Computer ? FolderTreeComputer : FolderTreeNetwork;
        if (flags & wanted) roots.append(MakeItem(root, true));
    }
    addTopLevelItems(roots);
    // Null when no root passed the flags. Otherwise setExpanded raises itemExpanded, which lists
    // the first root's children straight away.
    if (QTreeWidgetItem* first = topLevelItem(0)) {
        first->setExpanded(true);
        setCurrentItem(first);
    }
}

bool CFolderTreeCtrl::TakesDrive(DriveKind kind, bool& withFolders) const
{
    // withFolders starts true, and only a removable or optical drive under the closed flag clears
    // it. Example: flags 0x04 alone with a Removable drive: the 0x02 test fails, withFolders
    // becomes false, and 0x04 is set, so the drive shows without a children button. Virtual gives
    // false.
    withFolders = true;
    switch (kind) {
    case DriveKind::Removable:
    case DriveKind::Optical:
        if (m_flags & FolderTreeRemovableDrives) return true;
        withFolders = false;
        return (m_flags & FolderTreeRemovableDrivesClosed) != 0;
    case DriveKind::Fixed:
        return (m_flags & FolderTreeFixedDrives) != 0;
    case DriveKind::Network:
        return (m_flags & FolderTreeNetworkDrives) != 0;
    case DriveKind::Virtual:
        break;
    }
    return false;
}

void CFolderTreeCtrl::OnItemExpanding(QTreeWidgetItem* item)
{
    if (item->data(0, ListedRole).toBool()) return;
    // Marked even when the listing finds nothing, so each item's folder is read at most once; only
    // a new Fill reads it again.
    item->setData(0, ListedRole, true);
    const FolderRoot root = RootOf(item);
    if (root != FolderRoot::None)
        AddRootChildren(item, root);
    else
        AddFolderChildren(item);
}

void CFolderTreeCtrl::AddRootChildren(QTreeWidgetItem* rootItem, FolderRoot root)
{
    QList<QTreeWidgetItem*> children;
    for (const FolderEntry& entry : m_folders.rootChildren(root)) {
        // Reset for each entry, since TakesDrive writes it on every call.
        bool withFolders = true;
        // An entry is dropped when its drive kind is not allowed, or when QFileInfo does not see
        // its path as an existing directory.
        if (!TakesDrive(entry.drive, withFolders) || !QFileInfo(entry.path).isDir()) continue;
        children.append(MakeItem(entry, withFolders));
    }
    AddChildren(rootItem, children);
}

void CFolderTreeCtrl::AddFolderChildren(QTreeWidgetItem* item)
{
    const QString folder = ItemPath(item);
    QList<QTreeWidgetItem*> children;
    // When the listing yields no value, the item gets no children and loses its button, as an
    // empty folder does.
    if (const auto names = FolderNamespace::listSubFolderNames(folder)) {
        children.reserve(qsizetype(names->size()));
        for (const QString& name : *names)
            children.append(MakeItem(
                {platform::shell::joinPath(folder, name), name, FolderRoot::None, DriveKind::Virtual}, true));
    }
    AddChildren(item, children);
}

QString CFolderTreeCtrl::ItemPath(const QTreeWidgetItem* item)
{
    // Roots store no path, so they give an empty string, as a null item does.
    return item ? item->data(0, PathRole).toString() : QString();
}

int CFolderTreeCtrl::ComparePath(const QString& path, const QTreeWidgetItem* item) const
{
    const QString itemPath = ItemPath(item);
    // Items with a path go to comparePathToFolder; only roots, whose path is empty, reach the
    // switch below.
    if (!itemPath.isEmpty()) return platform::shell::comparePathToFolder(path, itemPath);
    if (!item) return -1;
    switch (RootOf(item)) {
    case FolderRoot::Computer:
        // Computer claims every path starting with '/': "/home/a" gives 1, so the walk descends
        // into it.
        return path.startsWith(u'/') ? 1 : -1;
    case FolderRoot::Network: {
        const auto mount = m_folders.probe().mountOf(path);
        // Network claims a path only when the probe finds the path's mount and that mount is a
        // network drive.
        return mount && mount->kind == DriveKind::Network ? 1 : -1;
    }
    case FolderRoot::None:
        break;
    }
    // Less than 0 means the path is not here, and SelectPath moves on to the next sibling.
    return -1;
}

bool CFolderTreeCtrl::SelectPath(const QString& path)
{
    QTreeWidgetItem* remembered = nullptr;
    QTreeWidgetItem* parent = nullptr;
    int row = 0;
    // Compares the path with each sibling in row order. A 0 selects that item and stops; a
    // positive result descends into the item; a negative one tries the next row. When a level runs
    // out of rows the loop ends.
    for (;;) {
        QTreeWidgetItem* item = parent ? parent->child(row) : topLevelItem(row);
        if (!item) break;
        const int order = ComparePath(path, item);
        if (order == 0) {
            setCurrentItem(item);
            scrollToItem(item);
            return true;
        }
        if (order > 0) {
            remembered = item;
            // Called directly so the children exist before child(row) is read; setExpanded then
            // finds the item listed and adds nothing more.
            OnItemExpanding(item);
            item->setExpanded(true);
            parent = item;
            row = 0;
        } else {
            ++row;
        }
    }
    // The deepest item the path lay below stays selected, so a partial match still moves the
    // selection as close as it got.
    if (remembered) {
        setCurrentItem(remembered);
        scrollToItem(remembered);
    }
    return false;
}

bool CFolderTreeCtrl::GetSelectedPath(QString& path) const
{
    const QString selected = ItemPath(currentItem());
    // Roots and an empty selection give an empty path, so false is returned and `path` is left
    // unchanged.
    if (selected.isEmpty()) return false;
    path = selected;
    return true;
}

} // namespace dialogs

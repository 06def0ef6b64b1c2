#include "browser/page/audio_folder_tree.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

using platform::shell::FolderNamespace;
using platform::shell::FolderRoot;

namespace {

// Scrolls the tree to an item: down to its row, and sideways so that its icon and name are in view (a deep
// item's lie right of the view; the tree's own scroll goes sideways to the column's start alone).
void ScrollToItem(QTreeView& tree, const QModelIndex& index)
{
    // The column's width and the scroll bars for the items shown now, not at the next layout.
    tree.resizeColumnToContents(0);
    tree.doItemsLayout();
    tree.scrollTo(index);
    const QRect cell = tree.visualRect(index); // to the column's end
    const QRect item(cell.topLeft(), QSize(tree.sizeHintForIndex(index).width(), cell.height()));
    const int width = tree.viewport()->width();
    QScrollBar* bar = tree.horizontalScrollBar();
    if (item.right() >= width)
        bar->setValue(bar->value() + std::min(item.left(), item.right() + 1 - width));
    else if (item.left() < 0)
        bar->setValue(bar->value() + item.left());
}

} // namespace

AudioFolderTree::AudioFolderTree(QTreeView* view, QObject* owner)
    : m_view(view), m_model(new FolderTreeModel(owner))
{
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    // Names are never cut: the column is as wide as the items shown, and the tree scrolls sideways.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->setModel(m_model);
}

int AudioFolderTree::compareNodes(const CNodeInfo& target, const CNodeInfo& node)
{
    if (node.GetPath().isEmpty()) {
        const auto* shell = dynamic_cast<const CShellNodeInfo*>(&node);
        return shell && shell->GetRoot() == FolderRoot::Computer ? 1 : -1;
    }
    return platform::shell::comparePathToFolder(target.GetPath(), node.GetPath());
}

HRESULT AudioFolderTree::beginEnum(const CNodeInfo* node)
{
    m_pendingFolders.clear();
    m_pendingNames.clear();
    m_nextFolder = 0;
    if (!node) {
        m_pendingFolders = FolderNamespace::roots();
        return S_OK;
    }
    const auto* shell = dynamic_cast<const CShellNodeInfo*>(node);
    if (!shell) return S_OK;
    if (shell->GetRoot() != FolderRoot::None) {
        m_pendingFolders = m_space.rootChildren(shell->GetRoot());
        return S_OK;
    }
    auto names = FolderNamespace::listSubFolderNames(shell->GetPath());
    if (!names) return E_FAIL;
    m_pendingNames = std::move(*names); // sorted by display name already
    m_pendingParent = shell->GetPath();
    return S_OK;
}

bool AudioFolderTree::nextSubFolder(std::unique_ptr<CNodeInfo>& node)
{
    if (m_nextFolder < m_pendingFolders.size()) {
        node = std::make_unique<CShellNodeInfo>(m_pendingFolders[m_nextFolder++]);
        return true;
    }
    if (m_nextFolder < m_pendingNames.size()) {
        node = std::make_unique<CShellNodeInfo>(m_pendingParent, std::move(m_pendingNames[m_nextFolder++]));
        return true;
    }
    m_pendingFolders.clear();
    m_pendingNames.clear();
    m_nextFolder = 0;
    return false;
}

bool AudioFolderTree::selectMatching(const QModelIndex& parent, const CNodeInfo& target,
                                     const FolderNodeCompare& compare,
                                     const std::function<bool(const QModelIndex&)>& expand)
{
    QModelIndex remembered;
    bool found = false;
    QModelIndex level = parent;
    for (int row = 0;;) {
        if (row >= m_model->rowCount(level)) {
            // The listing leaves hidden folders out: one on the way to the target is shown all the same.
            if (!remembered.isValid() || remembered != level || !appendHiddenStep(level, target.GetPath()))
                break;
        }
        const QModelIndex child = m_model->index(row, 0, level);
        const CNodeInfo* node = m_model->nodeInfo(child);
        const int where = node ? compare(target, *node) : -1;
        if (where == 0) {
            remembered = child;
            found = true;
            break;
        }
        if (where < 0) {
            ++row;
            continue;
        }
        remembered = child;
        if (!expand(child)) break;
        m_view->expand(child);
        level = child;
        row = 0;
    }
    if (remembered.isValid()) {
        m_view->setCurrentIndex(remembered);
        ScrollToItem(*m_view, remembered);
    }
    return found;
}

bool AudioFolderTree::appendHiddenStep(const QModelIndex& folder, const QString& target)
{
    const CNodeInfo* node = m_model->nodeInfo(folder);
    if (!node || node->GetPath().isEmpty()) return false;
    const QString base = platform::shell::withoutTrailingSeparators(node->GetPath());
    const QString below = platform::shell::withoutTrailingSeparators(target);
    if (!below.startsWith(base + u'/') && !(base == QLatin1String("/") && below.startsWith(u'/')))
        return false;
    const QString name = below.mid(base == QLatin1String("/") ? 1 : base.size() + 1).section(u'/', 0, 0);
    if (!name.startsWith(u'.') || name == QLatin1String(".") || name == QLatin1String("..") ||
        !QFileInfo(base + u'/' + name).isDir())
        return false;
    std::vector<std::unique_ptr<CNodeInfo>> step;
    step.push_back(std::make_unique<CShellNodeInfo>(base, name));
    return m_model->appendChildren(folder, std::move(step)) == 1;
}

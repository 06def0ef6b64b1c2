/*
 * A lazy, single-column Qt item model of folder nodes. Each node holds its CNodeInfo, its parent,
 * its row and pointers to its children. Nodes below the root live in a deque pool, so their
 * addresses stay fixed for the model's internal pointers. New children start with a placeholder,
 * which makes the view show an expand button before they are listed. appendChildren fills a node
 * and drops its placeholder, resetChildren removes the children and restores it, and clear frees
 * every node.
 */
#include "browser/page/folder_tree_model.h"

#include <QApplication>
#include <QStyle>

#include <deque>

using platform::shell::DriveKind;
using platform::shell::FolderRoot;

struct FolderTreeModel::Node {
    std::unique_ptr<CNodeInfo> info;
    Node* parent = nullptr;
    // The node's index within its parent's children, used when parent() builds the parent's index.
    int row = 0;
    bool placeholder = false;
    std::vector<Node*> children; // in m_pool
};

// The nodes below the root, allocated in blocks; a node lives until the model is cleared.
struct FolderTreeModel::Pool {
    // A deque keeps existing elements in place on emplace_back, so the stored Node pointers stay
    // valid.
    std::deque<Node> nodes;
};

FolderTreeModel::FolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>()), m_pool(std::make_unique<Pool>())
{
}

FolderTreeModel::~FolderTreeModel() = default;

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const
{
    // An invalid index stands for the hidden root node.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size())) return {};
    return createIndex(row, 0, node->children[std::size_t(row)]);
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    // Top-level nodes, whose parent is the root, have an invalid parent index.
    if (!child.isValid() || node->parent == m_root.get()) return {};
    return createIndex(node->parent->row, 0, node->parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    return int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    // A placeholder reports children before any are listed, so the view offers expansion.
    return node->placeholder || !node->children.empty();
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    // The root, and any node without info, has no data.
    if (!index.isValid() || !node->info) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return node->info->GetDisplayName();
    if (role == Qt::DecorationRole) return iconOf(*node->info);
    return {};
}

QIcon FolderTreeModel::iconOf(const CNodeInfo& info) const
{
    QStyle* style = QApplication::style();
    QStyle::StandardPixmap pixmap = QStyle::SP_DirIcon;
    if (const auto* shell = dynamic_cast<const CShellNodeInfo*>(&info)) {
        if (shell->GetRoot() == FolderRoot::Computer)
            pixmap = QStyle::SP_ComputerIcon;
        else if (shell->GetRoot() == FolderRoot::Network)
            pixmap = QStyle::SP_DriveNetIcon;
        else if (shell->GetDrive() == DriveKind::Optical)
            pixmap = QStyle::SP_DriveCDIcon;
        else if (shell->GetDrive() == DriveKind::Removable)
            pixmap = QStyle::SP_DriveFDIcon;
        else if (shell->GetDrive() == DriveKind::Network)
            pixmap = QStyle::SP_DriveNetIcon;
    }
    auto [found, made] = m_icons.try_emplace(int(pixmap));
    // Each kind of standard icon is fetched from the style once and then served from the cache.
    if (made) found->second = style->standardIcon(pixmap);
    return found->second;
}

CNodeInfo* FolderTreeModel::nodeInfo(const QModelIndex& index) const
{
    return nodeOf(index)->info.get();
}

int FolderTreeModel::appendChildren(const QModelIndex& parent,
                                    std::vector<std::unique_ptr<CNodeInfo>> records)
{
    Node* node = nodeOf(parent);
    // When no usable records are left, the placeholder is cleared so the expand button goes away.
    std::erase_if(records, [](const auto& record) { return !record || record->GetDisplayName().isEmpty(); });
    if (records.empty()) {
        if (node->placeholder) setPlaceholder(parent, false);
        return 0;
    }
    const int first = int(node->children.size());
    beginInsertRows(parent, first, first + int(records.size()) - 1);
    node->children.reserve(node->children.size() + records.size());
    for (auto& record : records) {
        Node& child = m_pool->nodes.emplace_back();
        child.info = std::move(record);
        child.parent = node;
        child.row = int(node->children.size());
        // Each new child is unlisted until its own appendChildren runs.
        child.placeholder = true;
        node->children.push_back(&child);
    }
    node->placeholder = false;
    endInsertRows();
    return int(records.size());
}

bool FolderTreeModel::hasPlaceholder(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index)->placeholder;
}

void FolderTreeModel::setPlaceholder(const QModelIndex& index, bool placeholder)
{
    if (!index.isValid()) return;
    nodeOf(index)->placeholder = placeholder;
    // The expand button follows hasChildren; a layout change makes the view ask again.
    emit layoutAboutToBeChanged({QPersistentModelIndex(index)});
    emit layoutChanged({QPersistentModelIndex(index)});
}

void FolderTreeModel::resetChildren(const QModelIndex& index)
{
    if (!index.isValid()) return;
    Node* node = nodeOf(index);
    if (!node->children.empty()) {
        // Removed nodes stay in the pool until clear; only the pointers to them are dropped here.
        beginRemoveRows(index, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    setPlaceholder(index, true);
}

void FolderTreeModel::clear()
{
    beginResetModel();
    m_root->children.clear();
    m_pool->nodes.clear();
    endResetModel();
}

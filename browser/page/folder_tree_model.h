// The folders tree's model: a lazy tree of CNodeInfo records. A node whose sub-folders were not listed yet
// carries a placeholder flag (it shows an expand button) instead of an empty child item, so a folder of
// 100 000 sub-folders makes 100 000 nodes. Nodes own their records.
//
// Thread rule: the UI thread, as its view.
#pragma once

#include "browser/page/node_info.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <map>
#include <memory>
#include <vector>

class FolderTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The record of a node; none for the top level.
    CNodeInfo* nodeInfo(const QModelIndex& index) const;
    // Appends records as children of a node (invalid: the top level), each with a placeholder. A record
    // without a display name cannot be shown and is dropped. Gives the count appended.
    int appendChildren(const QModelIndex& parent, std::vector<std::unique_ptr<CNodeInfo>> records);
    // The placeholder flag of a node (the top level has none).
    bool hasPlaceholder(const QModelIndex& index) const;
    void setPlaceholder(const QModelIndex& index, bool placeholder);
    // Forgets a node's children and gives it its placeholder again, so its next expansion lists afresh
    // (their records stay in the pool until clear).
    void resetChildren(const QModelIndex& index);
    // Removes every node.
    void clear();

private:
    struct Node;
    struct Pool;
    Node* nodeOf(const QModelIndex& index) const;
    QIcon iconOf(const CNodeInfo& info) const;

    std::unique_ptr<Node> m_root;
    std::unique_ptr<Pool> m_pool;
    mutable std::map<int, QIcon> m_icons; // one per kind of node, made on first use
};

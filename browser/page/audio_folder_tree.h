// The audio page's folders tree: the view and its lazy model, the folder namespace listed one level at a time
// (the page's default folder enumeration), and the walk that selects a folder by path, showing a hidden
// folder on the way and scrolling the selection into view.
//
// Thread rule: the UI thread, as its view.
#pragma once

#include "browser/page/folder_tree_model.h"
#include "platform/com/hresult.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTreeView;

// Where a target path lies against a folder-tree node: 0 this node, 1 below it, -1 elsewhere.
using FolderNodeCompare = std::function<int(const CNodeInfo& target, const CNodeInfo& node)>;

class AudioFolderTree {
public:
    // Sets up the view (one column as wide as its items, scrolling sideways) with a model owned by `owner`.
    AudioFolderTree(QTreeView* view, QObject* owner);
    AudioFolderTree(const AudioFolderTree&) = delete;
    AudioFolderTree& operator=(const AudioFolderTree&) = delete;

    QTreeView* view() const { return m_view; }
    FolderTreeModel* model() const { return m_model; }

    // Roots by kind, folders by path (see comparePathToFolder).
    static int compareNodes(const CNodeInfo& target, const CNodeInfo& node);

    // The folder namespace's enumeration: the sub-folders of a node (none: the top level), one by one.
    HRESULT beginEnum(const CNodeInfo* node);
    bool nextSubFolder(std::unique_ptr<CNodeInfo>& node);

    // Walks the children of parent with the compare, listing each level it enters with `expand`, and makes
    // the target (or the deepest ancestor reached) current; true when the target itself was found.
    bool selectMatching(const QModelIndex& parent, const CNodeInfo& target, const FolderNodeCompare& compare,
                        const std::function<bool(const QModelIndex&)>& expand);
    // Shows the hidden folder (a name with a leading dot) that is the next step from `folder` towards
    // `target`; false when the next step is no such folder.
    bool appendHiddenStep(const QModelIndex& folder, const QString& target);

private:
    QTreeView* m_view;
    FolderTreeModel* m_model;

    platform::shell::FolderNamespace m_space;
    std::vector<platform::shell::FolderEntry> m_pendingFolders; // a root's children
    std::vector<QString> m_pendingNames;                        // else the sub-folders of m_pendingParent
    QString m_pendingParent;
    std::size_t m_nextFolder = 0;
};

// CFolderTreeCtrl: the folder dialog's tree of the folder namespace (platform/shell): the roots "Computer"
// and "Network" at the top, the drives and folders below them, each folder listed when it is first expanded.
//
// The tree flags choose what shows: each root by its own flag, and below them each drive by its kind (the
// home folder and "/" count as fixed drives). A removable or optical drive shows with its folders under
// FolderTreeRemovableDrives, or without them (no children button) under FolderTreeRemovableDrivesClosed
// alone; a kind without its flag, or a node that is not a folder, is left out.
//
// Paths compare exactly (file systems are case-sensitive) and a path lies below a folder only at a "/"
// boundary: "/rec" is not below "/records".
//
// Thread rule: a widget, made and used on the UI thread.
#pragma once

#include "platform/shell/folder_namespace.h"

#include <QTreeWidget>

#include <cstdint>

namespace dialogs {

// The tree flags (bits).
inline constexpr std::uint32_t FolderTreeNetworkDrives = 0x01;
inline constexpr std::uint32_t FolderTreeRemovableDrives = 0x02;       // with their folders
inline constexpr std::uint32_t FolderTreeRemovableDrivesClosed = 0x04; // without; only when 0x02 is clear
inline constexpr std::uint32_t FolderTreeFixedDrives = 0x08;
inline constexpr std::uint32_t FolderTreeComputer = 0x10;
inline constexpr std::uint32_t FolderTreeNetwork = 0x20;
// What the search paths page shows: every branch and drive, removable drives with their folders.
inline constexpr std::uint32_t FolderTreeSearchPaths = FolderTreeNetworkDrives | FolderTreeRemovableDrives |
                                                       FolderTreeFixedDrives | FolderTreeComputer |
                                                       FolderTreeNetwork;
// The flags of a tree not filled yet.
inline constexpr std::uint32_t FolderTreeNotFilled = 0xFFFFFFFF;

class CFolderTreeCtrl : public QTreeWidget {
public:
    // A tree over the running system's folders.
    explicit CFolderTreeCtrl(QWidget* parent = nullptr);
    CFolderTreeCtrl(platform::shell::FolderNamespace folders, QWidget* parent);

    // Empties the tree and lists the roots the flags allow; the first root is expanded and selected.
    void Fill(std::uint32_t flags);
    std::uint32_t Flags() const { return m_flags; }

    // Walks from the first root down to `path` (see ComparePath) and selects it; true when an item is the
    // path itself, else the deepest item on the way stays selected and the answer is false.
    bool SelectPath(const QString& path);
    // 0 when the item is the path, greater than 0 when the path lies below it, less than 0 otherwise. A root
    // holds every absolute path (Computer) or every path on a network mount (Network).
    int ComparePath(const QString& path, const QTreeWidgetItem* item) const;
    // The selected item's path when it is a folder of the file system.
    bool GetSelectedPath(QString& path) const;

    // The folder path of an item; empty for a root.
    static QString ItemPath(const QTreeWidgetItem* item);

private:
    void OnItemExpanding(QTreeWidgetItem* item);
    void AddRootChildren(QTreeWidgetItem* rootItem, platform::shell::FolderRoot root);
    void AddFolderChildren(QTreeWidgetItem* item);
    // Whether a drive of this kind shows, and whether with its folders.
    bool TakesDrive(platform::shell::DriveKind kind, bool& withFolders) const;

    platform::shell::FolderNamespace m_folders;
    std::uint32_t m_flags = FolderTreeNotFilled;
};

} // namespace dialogs

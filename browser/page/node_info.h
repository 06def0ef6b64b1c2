// The records the folders tree carries: CNodeInfo (a path and a display name) and CShellNodeInfo (a node of
// the folder namespace: a root, or a folder with the kind of drive it stands for).
#pragma once

#include "platform/shell/folder_namespace.h"

#include <QString>

class CNodeInfo {
public:
    CNodeInfo() = default;
    CNodeInfo(QString path, QString displayName)
        : m_path(std::move(path)), m_displayName(std::move(displayName))
    {
    }
    virtual ~CNodeInfo() = default;

    // Joined on first use for a node made from its folder and name (the UI thread's records: not locked).
    const QString& GetPath() const
    {
        if (m_path.isNull() && !m_folder.isNull()) JoinPath();
        return m_path;
    }
    const QString& GetDisplayName() const { return m_displayName; }

protected:
    // A listed folder: its path is its parent folder and its name joined, made only when asked for.
    struct InFolder {
        QString folder;
    };
    CNodeInfo(InFolder parent, QString name)
        : m_folder(std::move(parent.folder)), m_displayName(std::move(name))
    {
    }

private:
    void JoinPath() const
    {
        m_path = platform::shell::joinPath(m_folder, m_displayName);
        m_folder = QString();
    }

    mutable QString m_path; // empty for a folder outside the file system (a root)
    mutable QString m_folder;
    QString m_displayName;
};

class CShellNodeInfo final : public CNodeInfo {
public:
    explicit CShellNodeInfo(const platform::shell::FolderEntry& entry)
        : CNodeInfo(entry.path, entry.displayName), m_root(entry.root), m_drive(entry.drive)
    {
    }
    // A sub-folder of folder as listed.
    CShellNodeInfo(const QString& folder, QString name)
        : CNodeInfo(InFolder{folder}, std::move(name)), m_root(platform::shell::FolderRoot::None),
          m_drive(platform::shell::DriveKind::Virtual)
    {
    }
    platform::shell::FolderRoot GetRoot() const { return m_root; }
    platform::shell::DriveKind GetDrive() const { return m_drive; }

private:
    platform::shell::FolderRoot m_root;
    platform::shell::DriveKind m_drive;
};

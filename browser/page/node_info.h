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

    const QString& GetPath() const { return m_path; }
    const QString& GetDisplayName() const { return m_displayName; }

private:
    QString m_path; // empty for a folder outside the file system (a root)
    QString m_displayName;
};

class CShellNodeInfo final : public CNodeInfo {
public:
    explicit CShellNodeInfo(const platform::shell::FolderEntry& entry)
        : CNodeInfo(entry.path, entry.displayName), m_root(entry.root), m_drive(entry.drive)
    {
    }
    platform::shell::FolderRoot GetRoot() const { return m_root; }
    platform::shell::DriveKind GetDrive() const { return m_drive; }

private:
    platform::shell::FolderRoot m_root;
    platform::shell::DriveKind m_drive;
};

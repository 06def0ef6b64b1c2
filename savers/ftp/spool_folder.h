// The private folder of one save's spool files: made fresh (mode 0700, a name no one else has) inside the
// spool directory, and removed with what is in it.
#pragma once

#include <QString>

class SpoolFolder {
public:
    SpoolFolder() = default;
    ~SpoolFolder();
    SpoolFolder(const SpoolFolder&) = delete;
    SpoolFolder& operator=(const SpoolFolder&) = delete;

    // Makes the folder inside `parent`; 0 or the Win32 code of the failure.
    long make(const QString& parent);
    const QString& path() const { return m_path; }
    // Removes the folder and the files in it (no sub-folders are made there); whether it is gone.
    bool remove();

private:
    QString m_path;
};

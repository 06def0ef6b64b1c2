// CVelmFile: the name parts of one store file. A store file is named location, "_", a date text, "_", its
// start as a FILETIME in sixteen hexadecimal digits, "." and "wav" ("tmp" while it is incomplete). The name
// is the text after the last "/" or "\" of the path (Windows paths keep working); nothing is lower-cased.
#pragma once

#include "platform/base/types.h"
#include "platform/locale/system_time.h"

#include <QString>

#include <atomic>

// The name part of a path: after the last "/" or "\", the whole path when there is neither.
QString FileNameFromPath(const QString& path);
// The name up to its first "_"; empty when it holds none.
QString LocationFromName(const QString& path);
// The same, as a view into path.
QStringView LocationOfName(QStringView path);
// Whether a location (from shortcut files, links or callers) can become one folder of a path: not empty, not
// "." or "..", and neither "/", "\\", NUL nor another control character in it.
bool IsFolderLocation(QStringView location);
// The FILETIME of the sixteen hexadecimal digits after the last "_" of the name, up to its last "."; 0 when
// the name holds none (any other count of characters there).
ULONGLONG StartTimeFromName(const QString& path);
// A non-empty location and a start time other than 0.
BOOL IsStoreFileName(const QString& path);

class CVelmFile {
public:
    CVelmFile(const QString& path, DWORD size);
    // The same with the start already read from the name (StartTimeFromName of the path) by the caller.
    CVelmFile(const QString& path, DWORD size, ULONGLONG start);
    CVelmFile(const CVelmFile& other);
    CVelmFile& operator=(const CVelmFile&) = delete;
    virtual ~CVelmFile() = default;

    const QString& GetName() const { return m_name; }
    const QString& GetPath() const
    {
        if (!m_joined.load(std::memory_order_acquire)) JoinPath();
        return m_path;
    }
    // Whether the path is `path`, compared without joining it.
    bool IsPath(QStringView path) const;
    // The folder part of the path (up to its last "/" or "\"), without joining the path.
    QStringView GetFolderView() const;
    DWORD GetSize() const { return m_size; }
    const QString& GetLocation() const;
    // The path up to its last "/" or "\"; empty when it holds neither.
    QString GetFolder() const;
    BOOL IsStoreName() const { return IsStoreFileName(m_name); }

    // The start read from the name (kept once read); 0 when the name holds none.
    FILETIME GetStartFileTime() const;
    // The start as a DATE without time-zone change; 0 when the name is no store name.
    DATE GetStartDate() const;

protected:
    // A file listed in folder under name (which holds no "/" or "\"), its start read already: the path is
    // joined on the first GetPath, so a listing of many files makes no path nobody asks for and the files
    // share the folder's text. Such a file is read through GetPath, not m_path; the join is locked.
    CVelmFile(const QString& folder, const QString& name, DWORD size, ULONGLONG start);

    mutable QString m_path; // read after GetPath
    QString m_name;
    DWORD m_size = 0;

private:
    void JoinPath() const;

    mutable std::atomic<bool> m_joined{true}; // m_path holds the path; else m_folder and m_name make it
    QString m_folder;                         // a listed file's folder (shared with its set's); else null
    mutable QString m_location;
    mutable DATE m_cachedStartDate = 0;
    mutable FILETIME m_cachedStartTime{};
};

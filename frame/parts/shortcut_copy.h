// CShortcutCopy: a shortcut's settings as they were when its request came: the bytes of its file, read then,
// and where a bag stands in it (Section, SubSection, Flags) when a client's bag gave them. Served later, the
// copy gives a "VYK.FileBag" over an anonymous memory file holding those bytes, so a request that waited its
// turn loads every value the file held then (an FTP day's enciphered password among them), even when the
// file has changed or gone since (a mail program's temporary file, a share that went away). Nothing of it
// reaches a disk.
//
// Threads: made on any thread; MakeBag on the thread that uses the bag (an apartment object of it).
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/persistence.h"

#include <QByteArray>
#include <QString>

class CShortcutCopy {
public:
    CShortcutCopy() = default;
    ~CShortcutCopy();
    CShortcutCopy(const CShortcutCopy&) = delete;
    CShortcutCopy& operator=(const CShortcutCopy&) = delete;

    // Reads the file: a regular file of at most the INI file limit. ERROR_SUCCESS, or the Win32 error of the
    // read (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED for a folder, ERROR_BAD_FILE_TYPE for a pipe or a
    // device, ERROR_FILE_TOO_LARGE) with nothing copied.
    LONG Read(const QString& path);
    // Where the bag stands in the file, as the client's bag stood; without it the bag starts as a new file
    // bag does (no Section).
    void SetPlace(const QString& section, const QString& subSection, ULONG flags);

    const QString& Path() const { return m_path; }
    // A settings file: a "[section]" line among its first lines (any other text, binary data, is none).
    bool LooksLikeSettings() const;

    // A "VYK.FileBag" over a memory file of the bytes, placed as SetPlace said. The memory file lives as long
    // as this copy (a later MakeBag makes a new one).
    HRESULT MakeBag(ComPtr<IPropertyBag>& bag);

private:
    void CloseMemoryFile();

    QString m_path;
    QByteArray m_bytes;
    bool m_placed = false;
    QString m_section;
    QString m_subSection;
    ULONG m_flags = 0;
    int m_memoryFile = -1;
};

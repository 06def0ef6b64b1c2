// The audio manager's path rules and its list of search paths.
//
// Paths are never lower-cased: a leading "file://" is recognised in any letter case, the rest of a path is
// compared exactly, since Linux folders differ by case. A search step joins a search path, the audio's day
// and its location into P + "/" + YYYYMMDD + "/" + Location; a location that cannot name a folder (it comes
// from shortcut files and links) skips that step.
//
// Threads: plain values; the owner guards them (the audio manager uses them on its apartment's thread).
#pragma once

#include "platform/com/variant.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace dialogs {

// The text after a leading "file://" (any case), else the text as it is.
QString withoutFileScheme(const QString& path);

// Whether `path`, trimmed at both ends and without a leading "file://", names an existing file that is not
// a folder.
bool namesExistingFile(const QString& path);

// P + "/" + YYYYMMDD of `date` + "/" + location; none when the location cannot name a folder or the date
// has no calendar day. A trailing "/" of P is not doubled.
std::optional<QString> searchSubPath(const QString& searchPath, DATE date, const QString& location);

// Whether two search paths are the same entry: a leading "file://" compared without regard to case, the
// rest exactly.
bool sameSearchPath(const QString& a, const QString& b);

// The ordered list of search paths; duplicates by sameSearchPath are not kept by append and insert.
class SearchPathList {
public:
    int count() const { return int(m_paths.size()); }
    const QString& at(int index) const { return m_paths.at(index); }
    const QStringList& paths() const { return m_paths; }

    // Removes every entry equal to `path`, then adds it at the end in the letter case given.
    void append(const QString& path);
    // Removes every entry equal to `path`; then false for a negative index (the removal stays), else inserts
    // before `index`, or at the end when the index is not below the new count.
    bool insert(int index, const QString& path);
    // Removes every entry equal to `path`.
    void remove(const QString& path);
    void clear() { m_paths.clear(); }

private:
    QStringList m_paths;
};

} // namespace dialogs

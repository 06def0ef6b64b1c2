/*
 * Reads a store file's parts from its name: the name after the last separator, the location before
 * the first "_", and the start time from the sixteen hexadecimal digits before the last ".".
 * CVelmFile holds either a whole path or a listed folder plus name. A listed file joins its path
 * only on first use, under a static mutex, and publishes it with a release store that GetPath's
 * acquire load pairs with. Location, start time and start date are cached in mutable fields on
 * first request.
 */
#include "shared/store/velm_file.h"

#include "shared/time/vyk_date_time.h"

#include <algorithm>
#include <mutex>

namespace {

int lastSeparator(const QString& path)
{
    // lastIndexOf gives -1 when a separator is absent, so with neither the result is -1 and a
    // caller's +1 starts at 0, the whole path.
    return int(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')));
}

// Reads up to eight hexadecimal digits, stopping at the first other character.
DWORD readHex(QStringView text)
{
    DWORD value = 0;
    for (QChar c : text) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            break;
        // Only the low 32 bits are kept: a ninth digit would shift the first one out, which is why
        // callers pass eight-digit halves.
        value = value << 4 | DWORD(digit);
    }
    return value;
}

} // namespace

QString FileNameFromPath(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

bool IsFolderLocation(QStringView location)
{
    if (location.isEmpty() || location == u"." || location == u"..") return false;
    for (const QChar c : location) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return true;
}

QString LocationFromName(const QString& path)
{
    return LocationOfName(path).toString();
}

QStringView LocationOfName(QStringView path)
{
    const QStringView name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    const qsizetype underscore = name.indexOf(u'_');
    return underscore < 0 ? QStringView() : name.left(underscore);
}

ULONGLONG StartTimeFromName(const QString& path)
{
    // One pass back from the end of the name to its last "_" (or its start), noting its last ".".
    qsizetype start = path.size();
    qsizetype dot = -1;
    // start stops just after the last "_" or separator, and dot holds the rightmost "." after it.
    // For "x_d_01D9ABCDEF012345.wav" that leaves dot - start = 16.
    for (; start > 0; --start) {
        const QChar c = path[start - 1];
        if (c == u'_' || c == u'/' || c == u'\\') break;
        if (dot < 0 && c == u'.') dot = start - 1;
    }
    if (dot - start != 16) return 0;
    const QStringView digits = QStringView(path).mid(start, 16);
    // The first eight digits become the high 32 bits: "01D9ABCD" and "EF012345" give
    // 0x01D9ABCDEF012345.
    return ULONGLONG(readHex(digits.left(8))) << 32 | readHex(digits.mid(8));
}

BOOL IsStoreFileName(const QString& path)
{
    return !LocationFromName(path).isEmpty() && StartTimeFromName(path) != 0;
}

CVelmFile::CVelmFile(const QString& path, DWORD size)
    : m_path(path), m_name(FileNameFromPath(path)), m_size(size)
{
}

CVelmFile::CVelmFile(const QString& path, DWORD size, ULONGLONG start)
    : m_path(path), m_name(FileNameFromPath(path)), m_size(size),
      m_cachedStartTime(FILETIME::fromValue(start))
{
}

CVelmFile::CVelmFile(const QString& folder, const QString& name, DWORD size, ULONGLONG start)
    : m_name(name), m_size(size), m_joined(false), m_folder(folder),
      m_cachedStartTime(FILETIME::fromValue(start))
{
    Q_ASSERT(!name.contains(u'/') && !name.contains(u'\\'));
    // Q_ASSERT checks these only in debug builds.
    Q_ASSERT(StartTimeFromName(name) == start);
}

// GetPath joins the other file's path if needed, so a copy always holds a whole path, with
// m_joined true and m_folder null.
CVelmFile::CVelmFile(const CVelmFile& other)
    : m_path(other.GetPath()), m_name(other.m_name), m_size(other.m_size), m_location(other.m_location),
      m_cachedStartDate(other.m_cachedStartDate), m_cachedStartTime(other.m_cachedStartTime)
{
}

void CVelmFile::JoinPath() const
{
    // Files are read from several threads (the reader's, the monitor's); one join at a time, done once.
    static std::mutex joining;
    std::lock_guard lock(joining);
    // Checked again under the lock, because another thread may have joined the path after
    // GetPath's unlocked check.
    if (m_joined.load(std::memory_order_relaxed)) return;
    QString path;
    path.reserve(m_folder.size() + 1 + m_name.size());
    path.append(m_folder);
    if (!m_folder.endsWith(u'/')) path.append(u'/');
    path.append(m_name);
    m_path = std::move(path);
    // The release store comes after m_path is written, so a thread whose acquire load sees true
    // also sees the path.
    m_joined.store(true, std::memory_order_release);
}

bool CVelmFile::IsPath(QStringView path) const
{
    if (m_joined.load(std::memory_order_acquire)) return m_path == path;
    // As JoinPath would make it: the folder, a "/" unless it ends in one, the name.
    const bool separated = m_folder.endsWith(u'/');
    const qsizetype nameAt = m_folder.size() + (separated ? 0 : 1);
    // When the folder has no trailing "/", the size check makes path longer than the folder, so
    // path[m_folder.size()] is in range.
    return path.size() == nameAt + m_name.size() && path.startsWith(m_folder) &&
           (separated || path[m_folder.size()] == u'/') && path.mid(nameAt) == m_name;
}

QStringView CVelmFile::GetFolderView() const
{
    // A listed file's folder text stays as it was made; another file's path is set when it is made.
    if (!m_folder.isNull()) {
        QStringView folder = m_folder;
        if (folder.endsWith(u'/')) folder.chop(1); // the one JoinPath puts there
        return folder;
    }
    const QStringView path = m_path;
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return separator < 0 ? QStringView() : path.left(separator);
}

const QString& CVelmFile::GetLocation() const
{
    // A name without "_" gives an empty location, which is parsed again on every call.
    if (m_location.isEmpty()) m_location = LocationFromName(m_name);
    return m_location;
}

QString CVelmFile::GetFolder() const
{
    return GetFolderView().toString();
}

FILETIME CVelmFile::GetStartFileTime() const
{
    // A name without a start leaves 0 here, so it is parsed again on every call.
    if (m_cachedStartTime.value() == 0) m_cachedStartTime = FILETIME::fromValue(StartTimeFromName(m_name));
    return m_cachedStartTime;
}

DATE CVelmFile::GetStartDate() const
{
    // While the date is 0, IsStoreName parses the name again on each call.
    if (m_cachedStartDate == 0 && IsStoreName())
        m_cachedStartDate = CVykFileTime(GetStartFileTime()).ToDate();
    return m_cachedStartDate;
}

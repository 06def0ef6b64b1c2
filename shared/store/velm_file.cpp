#include "shared/store/velm_file.h"

#include "shared/time/vyk_date_time.h"

namespace {

int lastSeparator(const QString& path)
{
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
    for (; start > 0; --start) {
        const QChar c = path[start - 1];
        if (c == u'_' || c == u'/' || c == u'\\') break;
        if (dot < 0 && c == u'.') dot = start - 1;
    }
    if (dot - start != 16) return 0;
    const QStringView digits = QStringView(path).mid(start, 16);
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
    : m_name(name), m_size(size), m_folder(folder), m_cachedStartTime(FILETIME::fromValue(start))
{
    Q_ASSERT(!name.contains(u'/') && !name.contains(u'\\'));
    Q_ASSERT(StartTimeFromName(name) == start);
}

void CVelmFile::JoinPath() const
{
    m_path.reserve(m_folder.size() + 1 + m_name.size());
    m_path.append(m_folder);
    if (!m_folder.endsWith(u'/')) m_path.append(u'/');
    m_path.append(m_name);
    m_folder = QString();
}

const QString& CVelmFile::GetLocation() const
{
    if (m_location.isEmpty()) m_location = LocationFromName(m_name);
    return m_location;
}

QString CVelmFile::GetFolder() const
{
    const QString& path = GetPath();
    const int separator = lastSeparator(path);
    return separator < 0 ? QString() : path.left(separator);
}

FILETIME CVelmFile::GetStartFileTime() const
{
    if (m_cachedStartTime.value() == 0) m_cachedStartTime = FILETIME::fromValue(StartTimeFromName(m_name));
    return m_cachedStartTime;
}

DATE CVelmFile::GetStartDate() const
{
    if (m_cachedStartDate == 0 && IsStoreName())
        m_cachedStartDate = CVykFileTime(GetStartFileTime()).ToDate();
    return m_cachedStartDate;
}

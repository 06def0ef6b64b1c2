/*
 * Splits store file names of the form location, underscore, sixteen hex digits, dot and extension
 * into their location and 64-bit start time, and wraps one such file as CVelmFile. Both '/' and
 * '\\' count as separators, so Windows and POSIX paths parse alike. CVelmFile keeps the path, name
 * and size, and computes the location and the start time from the name on first use. Only a name
 * with a non-empty location and a non-zero start time counts as a store file name.
 */
#include "shared/velm_file.h"

#include "shared/vyk_date_time.h"

namespace {

// Gives -1 when the path has no separator, so callers adding one start at index 0, which is the
// whole path.
int lastSeparator(const QString& path)
{
    return int(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')));
}

// Reads up to eight hexadecimal digits, stopping at the first other character.
DWORD readHex(QStringView text)
{
    // Eight digits fill all 32 bits; "1F" gives 0x1F, and "1G" stops at 'G' with 0x1.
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

QString LocationFromName(const QString& path)
{
    const QString name = FileNameFromPath(path);
    const int underscore = int(name.indexOf(u'_'));
    // Only the part before the first underscore counts; for "AB_CD_00000000FFFFFFFF.wav" the
    // location is "AB".
    return underscore < 0 ? QString() : name.left(underscore);
}

ULONGLONG StartTimeFromName(const QString& path)
{
    QStringView text(path);
    text = text.mid(lastSeparator(path) + 1);
    // Keeps what follows the last underscore; with none, lastIndexOf gives -1 and the whole name
    // is kept.
    text = text.mid(text.lastIndexOf(u'_') + 1);
    const qsizetype dot = text.lastIndexOf(u'.');
    // The dot must follow exactly sixteen characters; otherwise 0 is returned, which callers read
    // as no start time.
    if (dot != 16) return 0;
    // The first eight characters are the high half and the next eight the low half:
    // "0123456789ABCDEF" gives 0x0123456789ABCDEF.
    return ULONGLONG(readHex(text.left(8))) << 32 | readHex(text.mid(8, 8));
}

BOOL IsStoreFileName(const QString& path)
{
    return !LocationFromName(path).isEmpty() && StartTimeFromName(path) != 0;
}

CVelmFile::CVelmFile(const QString& path, DWORD size)
    : m_path(path), m_name(FileNameFromPath(path)), m_size(size)
{
}

const QString& CVelmFile::GetLocation() const
{
    // An empty location is recomputed on every call, because an empty cache cannot be told from a
    // name without a location.
    if (m_location.isEmpty()) m_location = LocationFromName(m_name);
    return m_location;
}

QString CVelmFile::GetFolder() const
{
    const int separator = lastSeparator(m_path);
    return separator < 0 ? QString() : m_path.left(separator);
}

FILETIME CVelmFile::GetStartFileTime() const
{
    // Zero marks an unset cache, so a name without a start time is parsed again on each call.
    if (m_cachedStartTime.value() == 0) m_cachedStartTime = FILETIME::fromValue(StartTimeFromName(m_name));
    return m_cachedStartTime;
}

DATE CVelmFile::GetStartDate() const
{
    if (m_cachedStartDate == 0 && IsStoreName())
        m_cachedStartDate = CVykFileTime(GetStartFileTime()).ToDate();
    return m_cachedStartDate;
}

#include "dialogs/search_paths.h"

#include "platform/locale/system_time.h"
#include "shared/store/velm_file.h"

#include <QFileInfo>

namespace dialogs {

namespace {
const QString kFileScheme = QStringLiteral("file://");

bool startsWithFileScheme(const QString& path)
{
    return path.startsWith(kFileScheme, Qt::CaseInsensitive);
}
} // namespace

QString withoutFileScheme(const QString& path)
{
    return startsWithFileScheme(path) ? path.mid(kFileScheme.size()) : path;
}

bool namesExistingFile(const QString& path)
{
    const QString local = withoutFileScheme(path.trimmed());
    if (local.isEmpty()) return false;
    const QFileInfo info(local);
    return info.exists() && !info.isDir();
}

std::optional<QString> searchSubPath(const QString& searchPath, DATE date, const QString& location)
{
    if (!IsFolderLocation(location)) return std::nullopt;
    SYSTEMTIME day{};
    if (!platform::variantTimeToSystemTime(date, day)) return std::nullopt;
    QString base = searchPath;
    // Only one trailing slash is cut, so "/a/" and "/a" give the same sub-path, but "/a//" keeps
    // one slash.
    if (base.endsWith(u'/')) base.chop(1);
    // Joined piece by piece: a path or location holding "%1" must stay as it is.
    const QString dayText = QStringLiteral("%1%2%3")
                                .arg(day.wYear, 4, 10, QChar(u'0'))
                                .arg(day.wMonth, 2, 10, QChar(u'0'))
                                .arg(day.wDay, 2, 10, QChar(u'0'));
    return base + u'/' + dayText + u'/' + location;
}

bool sameSearchPath(const QString& a, const QString& b)
{
    const bool schemeA = startsWithFileScheme(a);
    if (schemeA != startsWithFileScheme(b)) return false;
    return withoutFileScheme(a) == withoutFileScheme(b);
}

void SearchPathList::append(const QString& path)
{
    remove(path);
    m_paths.append(path);
}

bool SearchPathList::insert(int index, const QString& path)
{
    remove(path);
    if (index < 0) return false;
    // The index is compared with the count after removal: inserting b at 3 into [a,b,c] first
    // gives [a,c], then appends, giving [a,c,b].
    if (index < m_paths.size())
        m_paths.insert(index, path);
    else
        m_paths.append(path);
    return true;
}

void SearchPathList::remove(const QString& path)
{
    m_paths.removeIf([&](const QString& entry) { return sameSearchPath(entry, path); });
}

} // namespace dialogs

/*
 * Path helpers for the folder tree: stripping trailing "/", joining a folder and a name with one
 * "/", and placing a path against a folder. comparePathToFolder strips both sides first, so "/a/"
 * and "/a" compare as the same folder.
 */
#include "platform/shell/folder_paths.h"

namespace platform::shell {

QString withoutTrailingSeparators(const QString& path)
{
    qsizetype end = path.size();
    // The end > 1 bound keeps a lone root: "///" becomes "/", not an empty string.
    while (end > 1 && path[end - 1] == u'/')
        --end;
    return path.left(end);
}

QString joinPath(const QString& folder, const QString& name)
{
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.endsWith(u'/')) path.append(u'/');
    return path.append(name);
}

int comparePathToFolder(const QString& target, const QString& folder)
{
    const QString targetPath = withoutTrailingSeparators(target);
    const QString folderPath = withoutTrailingSeparators(folder);
    if (targetPath.isEmpty() || folderPath.isEmpty()) return -1;
    if (targetPath == folderPath) return 0;
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    return targetPath.startsWith(prefix) ? 1 : -1;
}

} // namespace platform::shell

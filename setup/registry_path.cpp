/*
 * Turns "ROOT\key\path" text into a RegistryPath and answers questions about such paths. Root
 * names map through kRootNames, where 0 marks a name that is known but refused by
 * parseRegistryPath. registryPathsOverlap compares case-folded name lists per hive, spelling
 * HKEY_CLASSES_ROOT as Software\Classes under both the machine hive and the user hive.
 * deleteEmptyAncestors walks upwards from a deleted key.
 */
#include "setup/registry_path.h"

#include "platform/registry/registry_key.h"

namespace setup {

namespace {

struct RootName {
    const char* name;
    DWORD root;
};

constexpr RootName kRootNames[] = {
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_USERS", 0},
    {"HKEY_CURRENT_CONFIG", 0},
};

// A key as it is stored: its hive and its case-folded names below the hive's root.
struct StoredKey {
    DWORD hive;
    QStringList folded;
};

// For example, HKEY_CLASSES_ROOT\CLSID gives software\classes\clsid under HKEY_LOCAL_MACHINE and
// again under HKEY_CURRENT_USER.
QList<StoredKey> storedSpellings(const RegistryPath& path)
{
    QStringList folded;
    for (const QString& name : path.keys)
        folded.append(name.toCaseFolded());
    if (path.root != HKEY_CLASSES_ROOT) return {{path.root, folded}};
    const QStringList classes = QStringList{QStringLiteral("software"), QStringLiteral("classes")} + folded;
    return {{HKEY_LOCAL_MACHINE, classes}, {HKEY_CURRENT_USER, classes}};
}

// A prefix test on whole names: a\b\c lies below a\b but not below a\bc, and an empty ancestor (a
// root) holds every key.
bool isAtOrBelow(const QStringList& key, const QStringList& ancestor)
{
    if (key.size() < ancestor.size()) return false;
    for (qsizetype i = 0; i < ancestor.size(); ++i)
        if (key[i] != ancestor[i]) return false;
    return true;
}

} // namespace

RegistryPath RegistryPath::child(const QString& name) const
{
    RegistryPath below = *this;
    below.keys.append(name);
    return below;
}

std::optional<DWORD> rootOfName(const QString& rootName)
{
    for (const RootName& known : kRootNames)
        if (rootName == QLatin1String(known.name)) return known.root;
    return std::nullopt;
}

std::optional<RegistryPath> parseRegistryPath(const QString& text)
{
    const qsizetype separator = text.indexOf(QLatin1Char('\\'));
    if (separator < 0) return std::nullopt;
    RegistryPath path;
    path.rootName = text.left(separator);
    const std::optional<DWORD> root = rootOfName(path.rootName);
    if (!root || *root == 0) return std::nullopt;
    path.root = *root;
    // SkipEmptyParts drops empty names, so "HKEY_CURRENT_USER\Software\\VYK\" gives Software and
    // VYK.
    path.keys = text.mid(separator + 1).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return path;
}

bool registryPathsOverlap(const RegistryPath& a, const RegistryPath& b)
{
    for (const StoredKey& first : storedSpellings(a))
        for (const StoredKey& second : storedSpellings(b))
            if (first.hive == second.hive &&
                (isAtOrBelow(first.folded, second.folded) || isAtOrBelow(second.folded, first.folded)))
                return true;
    return false;
}

int deleteEmptyAncestors(DWORD root, const QString& keyPath)
{
    QStringList names = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    int deleted = 0;
    if (names.isEmpty()) return deleted;
    // The first removeLast drops the deleted key itself, and the loop stops at one name: for
    // Software\VYK\Velm\2.0 it tries Software\VYK\Velm, then Software\VYK, and never Software.
    for (names.removeLast(); names.size() > 1; names.removeLast()) {
        const QString ancestor = names.join(QLatin1Char('\\'));
        platform::RegistryKey key;
        DWORD subKeys = 0;
        DWORD values = 0;
        // The first ancestor that cannot be opened or still holds something stops the walk, which
        // leaves every key above it in place.
        if (key.open(root, ancestor) != ERROR_SUCCESS || key.queryInfo(&subKeys, &values) != ERROR_SUCCESS ||
            subKeys != 0 || values != 0)
            break;
        key.close();
        if (platform::RegistryKey(root).deleteKey(ancestor) != ERROR_SUCCESS) break;
        ++deleted;
    }
    return deleted;
}

} // namespace setup

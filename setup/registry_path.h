// Full registry key paths as the setup tools take them: a root name, "\" and a key path below it
// ("HKEY_CURRENT_USER\Software\VYK"). The root names are compared exactly; key names are compared as the
// registry compares them, without regard to case. Only the roots the registry keeps are known here: the
// per-user machine and user hives and the classes view over both (HKEY_USERS and HKEY_CURRENT_CONFIG do
// not exist on this system).
#pragma once

#include "platform/base/types.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace setup {

struct RegistryPath {
    DWORD root = 0;
    QString rootName;
    QStringList keys; // the key names below the root; empty for the root itself

    bool isRoot() const { return keys.isEmpty(); }
    // The key path below the root, "\"-separated.
    QString keyPath() const { return keys.join(QLatin1Char('\\')); }
    // The full path in its normal form: the root name, "\" and the key path.
    QString text() const { return rootName + QLatin1Char('\\') + keyPath(); }
    RegistryPath child(const QString& name) const;
};

// The root key of a root name, or nullopt for a name that is not one of the five (compared exactly). The
// two roots that do not exist here give 0.
std::optional<DWORD> rootOfName(const QString& rootName);

// Parses a full path. Separators are normalised: runs of "\" count as one, and a trailing "\" is dropped,
// so "HKEY_CURRENT_USER\" is the root itself. Nullopt without a "\", for an unknown root name, and for
// HKEY_USERS and HKEY_CURRENT_CONFIG.
std::optional<RegistryPath> parseRegistryPath(const QString& text);

// Whether one of the two keys is the other or lies below it, in any of the spellings that reach the same
// key: HKEY_CLASSES_ROOT\X is the machine's and the user's Software\Classes\X.
bool registryPathsOverlap(const RegistryPath& a, const RegistryPath& b);

// After the key at `keyPath` below `root` was deleted: deletes its ancestors that are left without values
// and sub-keys, from its parent up, but never a key directly below the root ("Software", "CLSID"). The
// number of keys deleted.
int deleteEmptyAncestors(DWORD root, const QString& keyPath);

} // namespace setup

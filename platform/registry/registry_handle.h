// The predefined keys, where a RegistryKey lies (the handle the store works on) and process-wide control of
// the registry's storage: what the store needs of a key, below both.
#pragma once

#include "platform/base/types.h"

#include <QString>
#include <QStringList>

inline constexpr DWORD HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr DWORD HKEY_CURRENT_USER = 0x80000001u;
inline constexpr DWORD HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr DWORD HKEY_USERS = 0x80000003u;
inline constexpr DWORD HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr DWORD HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr DWORD HKEY_DYN_DATA = 0x80000006u;

namespace platform {

// Where an open key lies: the predefined key it lies below (0: not open), the path below it as it was
// opened, and the key's id in its hive (0: whatever key is at the path).
struct RegistryHandle {
    DWORD root = 0;
    QStringList path;
    quint64 nodeId = 0;
    bool isOpen() const { return root != 0; }
};

// Process-wide control of the registry's storage (platform/registry/registry_store.cpp).
class Registry {
public:
    // The folder that holds the hive files: $VYK_REGISTRY_DIR, else $XDG_CONFIG_HOME/vyk-velm/registry
    // (~/.config by default). It is looked up on every call, so a change takes effect at once.
    static QString directory();
    // Forgets the hives read so far; the next call reads the files again. Open handles then give
    // ERROR_KEY_DELETED. Used by tests that give each case a fresh registry.
    static void dropCachedHives();
};

} // namespace platform

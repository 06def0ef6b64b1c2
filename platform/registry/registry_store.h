// The process's registry: the machine and user hives of the current registry folder and the merged view
// of their classes keys. RegistryKey's calls land here, each with
// the handle of its key.
//
// Threads: every method takes the store's one lock (then, for writes, the hive's file lock), so calls
// from any thread are serialised; no callback runs under the lock.
#pragma once

#include "platform/base/win_error.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry_handle.h"
#include "platform/registry/registry_value.h"

#include <mutex>

namespace platform {

class RegistryStore {
public:
    static RegistryStore& instance();

    static bool isPredefined(DWORD root);
    static quint64 rootId(DWORD root);

    LONG open(RegistryHandle& key, const RegistryHandle& parent, const QString& path, bool create,
              bool* created);
    LONG queryValue(const RegistryHandle& key, const QString& name, RegistryValue& value);
    LONG setValue(const RegistryHandle& key, const QString& name, const RegistryValue& value);
    LONG deleteValue(const RegistryHandle& key, const QString& name);
    LONG enumKey(const RegistryHandle& key, DWORD index, QString& name);
    LONG enumValue(const RegistryHandle& key, DWORD index, QString& name, RegistryValue* value);
    LONG queryInfo(const RegistryHandle& key, DWORD* subKeys, DWORD* values);
    LONG deleteKey(const RegistryHandle& key, const QString& path, bool tree);
    void dropCachedHives();
    // See registryChangeCount.
    LONG changeCount(quint64& count);

private:
    RegistryStore();

    // Where a handle's key lies: a hive, the path in it and the key's id (0: whatever key is there).
    struct Location {
        Hive* hive = nullptr;
        QStringList path;
        quint64 id = 0;
        HiveNode* find() const;
    };
    // The handle's locations after bringing their hives up to date: one for HKEY_LOCAL_MACHINE and
    // HKEY_CURRENT_USER, the user's then the machine's for HKEY_CLASSES_ROOT.
    LONG locate(const RegistryHandle& key, QList<Location>& locations);
    // The key's nodes, the user's before the machine's for HKEY_CLASSES_ROOT; ERROR_KEY_DELETED when none
    // (the classes root has none when neither hive has classes, and is empty).
    LONG nodesOf(const RegistryHandle& key, QList<const HiveNode*>& nodes);
    // Whether the key exists in at least one location; the classes root always exists.
    static bool exists(const RegistryHandle& key, const QList<Location>& locations);
    Hive* hiveOf(DWORD root);
    void useCurrentDirectory();

    std::mutex m_mutex;
    QString m_dir;
    quint64 m_nextId = 16;
    Hive m_machine;
    Hive m_user;
};

} // namespace platform

/*
 * RegistryKey holds only a RegistryHandle and hands every operation to the process-wide
 * RegistryStore along with it. open and create build the new handle in a local RegistryKey and
 * assign it to *this only after the store call returns. The store fills that handle only on
 * success, so a failed call leaves this key closed. The parent is read before *this is
 * overwritten, so a key may name itself as the parent. The buffer form of queryValue and the
 * stringValue and dwordValue helpers all sit on top of the RegistryValue form of queryValue.
 */
#include "platform/registry/registry_key.h"

#include "platform/registry/registry_changes.h"
#include "platform/registry/registry_store.h"

#include <cstring>

namespace platform {

RegistryKey::RegistryKey(DWORD predefinedKey)
{
    if (!RegistryStore::isPredefined(predefinedKey)) return;
    m_handle.root = predefinedKey;
    // rootId gives HKEY_CLASSES_ROOT node id 0, which Location::find takes as whatever node lies
    // at the path, because that key is a merged view with no node of its own.
    m_handle.nodeId = RegistryStore::rootId(predefinedKey);
}

LONG RegistryKey::open(DWORD predefinedKey, const QString& path)
{
    return open(RegistryKey(predefinedKey), path);
}

LONG RegistryKey::open(const RegistryKey& parent, const QString& path)
{
    RegistryKey result;
    // On any failure result stays default-constructed, so the assignment below leaves this handle
    // closed.
    const LONG rc = parent.isOpen() ? RegistryStore::instance().open(result.m_handle, parent.m_handle, path,
                                                                     false, nullptr)
                                    : ERROR_INVALID_HANDLE;
    *this = result;
    return rc;
}

LONG RegistryKey::create(DWORD predefinedKey, const QString& path, bool* created)
{
    return create(RegistryKey(predefinedKey), path, created);
}

LONG RegistryKey::create(const RegistryKey& parent, const QString& path, bool* created)
{
    RegistryKey result;
    const LONG rc = parent.isOpen() ? RegistryStore::instance().open(result.m_handle, parent.m_handle, path,
                                                                     true, created)
                                    : ERROR_INVALID_HANDLE;
    *this = result;
    return rc;
}

void RegistryKey::close()
{
    *this = RegistryKey();
}

LONG RegistryKey::queryValue(const QString& name, RegistryValue& value) const
{
    return RegistryStore::instance().queryValue(m_handle, name, value);
}

LONG RegistryKey::queryValue(const QString& name, DWORD* type, void* data, DWORD* size) const
{
    // A buffer with no size to bound it is refused before the value is looked up.
    if (data && !size) return ERROR_INVALID_PARAMETER;
    RegistryValue value;
    const LONG rc = queryValue(name, value);
    if (rc != ERROR_SUCCESS) return rc;
    if (type) *type = value.type;
    // Reached only with data null (checked above), so a call without size can learn only the type.
    if (!size) return ERROR_SUCCESS;
    const DWORD needed = DWORD(value.data.size());
    // Example: a REG_DWORD has needed 4; a caller passing a buffer with *size 2 gets *size 4 and
    // ERROR_MORE_DATA with the buffer untouched, while a null data pointer falls through and just
    // learns the 4.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // needed is 0 for an empty value, and then nothing is copied but *size is still set.
    if (data && needed) std::memcpy(data, value.data.constData(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegistryKey::setValue(const QString& name, const RegistryValue& value)
{
    return RegistryStore::instance().setValue(m_handle, name, value);
}

LONG RegistryKey::deleteValue(const QString& name)
{
    return RegistryStore::instance().deleteValue(m_handle, name);
}

LONG RegistryKey::enumKey(DWORD index, QString& name) const
{
    return RegistryStore::instance().enumKey(m_handle, index, name);
}

LONG RegistryKey::enumValue(DWORD index, QString& name, RegistryValue* value) const
{
    return RegistryStore::instance().enumValue(m_handle, index, name, value);
}

LONG RegistryKey::queryInfo(DWORD* subKeys, DWORD* values) const
{
    return RegistryStore::instance().queryInfo(m_handle, subKeys, values);
}

LONG RegistryKey::deleteKey(const QString& path)
{
    return RegistryStore::instance().deleteKey(m_handle, path, false);
}

LONG RegistryKey::deleteTree(const QString& path)
{
    return RegistryStore::instance().deleteKey(m_handle, path, true);
}

std::optional<QString> RegistryKey::stringValue(const QString& name) const
{
    RegistryValue value;
    // A missing key or value and any other store failure all become nullopt; toString adds nullopt
    // for a value of a non-string type.
    if (queryValue(name, value) != ERROR_SUCCESS) return std::nullopt;
    return value.toString();
}

std::optional<DWORD> RegistryKey::dwordValue(const QString& name) const
{
    RegistryValue value;
    if (queryValue(name, value) != ERROR_SUCCESS) return std::nullopt;
    return value.toDword();
}

std::optional<quint64> registryChangeCount()
{
    quint64 count = 0;
    // The store refreshes both hives first, so a hive that cannot be read gives nullopt instead of
    // a stale count.
    if (RegistryStore::instance().changeCount(count) != ERROR_SUCCESS) return std::nullopt;
    return count;
}

} // namespace platform

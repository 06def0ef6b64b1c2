// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each a hive kept in a text file, and
// HKEY_CLASSES_ROOT, the merged view of their Software\Classes keys (the user's keys over the machine's).
//
// RegistryKey is a cheap handle to one key: open or create it below a predefined key or below another
// handle, then read, write and enumerate. Paths are "\"-separated; key and value names compare without
// regard to case and keep the case they were made with; the empty value name is the key's default value.
// Every call returns a Win32 error code (platform/base/win_error.h). A handle whose key was deleted
// (through another handle or by another process) gives ERROR_KEY_DELETED; a hive file that cannot be
// parsed gives ERROR_REGISTRY_CORRUPT once and is moved aside, and the hive starts empty.
//
// Threads: every call may be made from any thread; one lock in the process serialises access to the
// hives, and a file lock serialises writers across processes. A single RegistryKey object is not meant to
// be changed (opened, closed, assigned) by two threads at once.
#pragma once

#include "platform/base/win_error.h"
#include "platform/registry/registry_handle.h"
#include "platform/registry/registry_value.h"

#include <QString>

namespace platform {

class RegistryKey {
public:
    RegistryKey() = default;
    // A predefined key itself (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE); isOpen() is false
    // for any other number.
    explicit RegistryKey(DWORD predefinedKey);

    // Opens an existing key. An empty path opens the parent itself. Fails with ERROR_FILE_NOT_FOUND when a
    // key on the path is missing, ERROR_INVALID_HANDLE for a parent that is not open or a predefined key
    // that is not kept here. On failure this handle is left closed.
    LONG open(DWORD predefinedKey, const QString& path);
    LONG open(const RegistryKey& parent, const QString& path);
    // Opens a key, making it and the keys on its path when missing; *created tells which happened. Keys
    // nest at most 512 levels below the hive (HKEY_CLASSES_ROOT lies two levels down in it): a deeper key
    // is refused with ERROR_INVALID_PARAMETER and nothing is made.
    LONG create(DWORD predefinedKey, const QString& path, bool* created = nullptr);
    LONG create(const RegistryKey& parent, const QString& path, bool* created = nullptr);
    void close();
    bool isOpen() const { return m_handle.isOpen(); }

    // The predefined key this handle lies below, and the path below it as it was opened ("" for the
    // predefined key itself).
    DWORD predefinedKey() const { return m_handle.root; }
    QString path() const { return m_handle.path.join(QLatin1Char('\\')); }

    // Reads a value; an empty name reads the default value. ERROR_FILE_NOT_FOUND when missing.
    LONG queryValue(const QString& name, RegistryValue& value) const;
    // Reads a value into a caller's buffer. type and data may be null. With data null, *size receives the
    // size needed and the call succeeds; with a buffer smaller than the data, *size receives the size
    // needed and the result is ERROR_MORE_DATA.
    LONG queryValue(const QString& name, DWORD* type, void* data, DWORD* size) const;
    LONG setValue(const QString& name, const RegistryValue& value);
    LONG deleteValue(const QString& name);

    // The name of the sub-key at index (in order of their names) or of the value at index (in order of
    // writing); ERROR_NO_MORE_ITEMS past the last.
    LONG enumKey(DWORD index, QString& name) const;
    LONG enumValue(DWORD index, QString& name, RegistryValue* value = nullptr) const;
    // The number of sub-keys and of values.
    LONG queryInfo(DWORD* subKeys, DWORD* values) const;

    // Deletes a key below this one (the empty path: this key itself). A key that has sub-keys is refused
    // with ERROR_ACCESS_DENIED; a predefined key cannot be deleted.
    LONG deleteKey(const QString& path);
    // Deletes a key below this one with everything below it. The empty path deletes the sub-keys and the
    // values of this key and keeps the key itself; on a predefined key that is refused (ERROR_ACCESS_DENIED).
    LONG deleteTree(const QString& path);

    // Convenience for settings code: the value's text, DWORD or nullopt when missing or of another type.
    std::optional<QString> stringValue(const QString& name) const;
    std::optional<DWORD> dwordValue(const QString& name) const;

private:
    RegistryHandle m_handle;
};

} // namespace platform

// A registry value as the registry keeps it: a type number and the bytes. Strings are UTF-16LE with their
// terminating zero, as the wide registry calls store them, so sizes agree with what callers expect of
// ERROR_MORE_DATA. Helpers build and read the common types.
#pragma once

#include "platform/base/types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

namespace platform {

struct RegistryValue {
    DWORD type = REG_NONE;
    QByteArray data;

    static RegistryValue fromString(const QString& text, DWORD type = REG_SZ);
    static RegistryValue fromDword(DWORD value);
    static RegistryValue fromQword(ULONGLONG value);
    static RegistryValue fromBinary(const QByteArray& bytes, DWORD type = REG_BINARY);
    static RegistryValue fromMultiString(const QStringList& texts);

    bool isString() const { return type == REG_SZ || type == REG_EXPAND_SZ; }
    // The text of a REG_SZ or REG_EXPAND_SZ value up to its first zero; nullopt for other types.
    std::optional<QString> toString() const;
    // A REG_DWORD of four bytes; nullopt otherwise.
    std::optional<DWORD> toDword() const;
    // A REG_QWORD of eight bytes; nullopt otherwise.
    std::optional<ULONGLONG> toQword() const;
    // The texts of a REG_MULTI_SZ, up to the empty text that ends the list; nullopt for other types.
    std::optional<QStringList> toMultiString() const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

} // namespace platform

/*
 * RegistryValue holds a type and raw bytes in the layout the Windows registry uses. Strings are
 * little-endian UTF-16 with a terminating zero unit, DWORD and QWORD are 4 and 8 little-endian
 * bytes, and a multi-string is each text with its terminator followed by one more zero unit. The
 * from functions build these bytes and the to functions parse them back. The readers return
 * nullopt when the type, or for numbers the size, does not match.
 */
#include "platform/registry/registry_value.h"

#include <QtEndian>

namespace platform {

namespace {

void appendUtf16(QByteArray& bytes, const QString& text)
{
    const qsizetype at = bytes.size();
    // Room for the text plus one zero unit, e.g. two characters add 6 bytes.
    bytes.resize(at + (text.size() + 1) * 2);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data() + at);
    // resize does not zero the bytes it adds, so the terminator unit is written by hand.
    bytes[bytes.size() - 2] = '\0';
    bytes[bytes.size() - 1] = '\0';
}

// The UTF-16 code units of the data; an odd last byte is dropped.
QString utf16Units(const QByteArray& data)
{
    QString text;
    text.reserve(data.size() / 2);
    // Each pair of bytes is read low byte first, and i + 1 < size stops before an odd last byte.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        text.append(QChar(char16_t(uchar(data[i]) | (uchar(data[i + 1]) << 8))));
    return text;
}

} // namespace

RegistryValue RegistryValue::fromString(const QString& text, DWORD type)
{
    RegistryValue value{type, {}};
    value.data.reserve((text.size() + 1) * 2);
    appendUtf16(value.data, text);
    return value;
}

RegistryValue RegistryValue::fromDword(DWORD v)
{
    RegistryValue value{REG_DWORD, QByteArray(4, '\0')};
    // Example: 1 is stored as the bytes 01 00 00 00.
    qToLittleEndian<quint32>(v, value.data.data());
    return value;
}

RegistryValue RegistryValue::fromQword(ULONGLONG v)
{
    RegistryValue value{REG_QWORD, QByteArray(8, '\0')};
    qToLittleEndian<quint64>(v, value.data.data());
    return value;
}

RegistryValue RegistryValue::fromBinary(const QByteArray& bytes, DWORD type)
{
    return RegistryValue{type, bytes};
}

RegistryValue RegistryValue::fromMultiString(const QStringList& texts)
{
    RegistryValue value{REG_MULTI_SZ, {}};
    for (const QString& text : texts)
        appendUtf16(value.data, text);
    // This final zero unit ends the list; with no texts the data is just these 2 bytes.
    value.data.append('\0');
    value.data.append('\0');
    return value;
}

std::optional<QString> RegistryValue::toString() const
{
    if (!isString()) return std::nullopt;
    QString text = utf16Units(data);
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    // The text stops at its first zero unit, so neither the terminator nor any bytes after it are
    // returned.
    if (zero >= 0) text.truncate(zero);
    return text;
}

std::optional<DWORD> RegistryValue::toDword() const
{
    // A value of the right type but the wrong length gives nullopt rather than a partial number.
    if (type != REG_DWORD || data.size() != 4) return std::nullopt;
    return qFromLittleEndian<quint32>(data.constData());
}

std::optional<ULONGLONG> RegistryValue::toQword() const
{
    if (type != REG_QWORD || data.size() != 8) return std::nullopt;
    return qFromLittleEndian<quint64>(data.constData());
}

std::optional<QStringList> RegistryValue::toMultiString() const
{
    if (type != REG_MULTI_SZ) return std::nullopt;
    QStringList texts;
    const QString units = utf16Units(data);
    qsizetype start = 0;
    while (start < units.size()) {
        qsizetype zero = units.indexOf(QChar(u'\0'), start);
        // Data without a final terminator still yields its last text, which runs to the end.
        // Example: units a, 0, b give a and b.
        if (zero < 0) zero = units.size();
        if (zero == start) break; // the empty text ends the list
        texts.append(units.mid(start, zero - start));
        start = zero + 1;
    }
    return texts;
}

} // namespace platform

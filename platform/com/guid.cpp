/*
 * Converts GUIDs to and from QString: parsing narrows the text to Latin-1 bytes for the constexpr
 * string_view parser, and formatting prints each field as upper-case hex.
 */
#include "platform/com/guid.h"

std::optional<GUID> GUID::parse(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    if (latin.size() != text.size()) return std::nullopt;
    return parse(std::string_view(latin.constData(), std::size_t(latin.size())));
}

QString GUID::toString() const
{
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(Data1),
                             unsigned(Data2), unsigned(Data3), Data4[0], Data4[1], Data4[2], Data4[3],
                             Data4[4], Data4[5], Data4[6], Data4[7]);
}

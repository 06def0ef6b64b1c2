#include "shared/credentials/link_bytes.h"

#include "platform/locale/windows_1252.h"

#include <QStringDecoder>

std::optional<QByteArray> ToWindows1252(const QString& text)
{
    return platform::toWindows1252(text);
}

QString FromWindows1252(const QByteArray& bytes)
{
    return platform::fromWindows1252(bytes);
}

QByteArray LinkTextBytes(const QString& text)
{
    if (auto bytes = ToWindows1252(text)) return *bytes;
    return text.toUtf8();
}

QString LinkTextFromBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError() && !ToWindows1252(text)) return text;
    return FromWindows1252(bytes);
}

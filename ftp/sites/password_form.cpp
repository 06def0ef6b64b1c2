#include "ftp/sites/password_form.h"

#include "platform/locale/windows_1252.h"

#include <QStringDecoder>

#include <cctype>

namespace ftp {

QByteArray passwordBytes(const QString& text)
{
    if (auto bytes = platform::toWindows1252(text)) return *bytes;
    return text.toUtf8();
}

QString passwordFromBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError() && !platform::toWindows1252(text)) return text;
    return platform::fromWindows1252(bytes);
}

namespace {

// Whether a text comes back whole from every bag: INI files refuse line breaks, trim blanks around a value
// and take quotes around it away.
bool survivesAsValue(const QString& text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text != text.trimmed())
        return false;
    const bool quoted = text.size() >= 2 && text.front() == text.back() &&
                        (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\''));
    return !quoted;
}

} // namespace

QString storedPasswordForm(const CBlowfish& cipher, const QString& password)
{
    const QByteArray bytes = cipher.EncryptString(passwordBytes(password));
    if (!bytes.contains('\0')) {
        const QString form = platform::fromWindows1252(bytes);
        if (survivesAsValue(form)) return form;
    }
    return QChar(kEscapedFormMarker) + QString::fromLatin1(bytes.toHex());
}

std::optional<QString> passwordFromStoredForm(const CBlowfish& cipher, const QString& stored)
{
    QByteArray bytes;
    if (stored.startsWith(QChar(kEscapedFormMarker))) {
        const QString digits = stored.mid(1);
        if (digits.size() % 2 != 0) return std::nullopt;
        for (const QChar c : digits) {
            if (c.unicode() > 0x7F || !std::isxdigit(c.unicode())) return std::nullopt;
        }
        const QByteArray ascii = digits.toLatin1();
        bytes = QByteArray::fromHex(ascii);
    } else {
        // A text with a character outside Windows-1252 was not written as a stored form; its UTF-8 bytes
        // decipher to whatever they decipher to, as any foreign text would.
        bytes = passwordBytes(stored);
    }
    QByteArray plain = cipher.DecryptString(bytes);
    const qsizetype end = plain.indexOf('\0');
    if (end >= 0) plain.truncate(end);
    return passwordFromBytes(plain);
}

} // namespace ftp

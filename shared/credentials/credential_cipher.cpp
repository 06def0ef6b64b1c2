#include "shared/credentials/credential_cipher.h"

#include "shared/cipher/blowfish.h"
#include "shared/credentials/credential_key.h"
#include "shared/credentials/link_bytes.h"

#include <algorithm>
#include <cstdint>

namespace {

const QString kSchemeSeparator = QStringLiteral("://");

int HexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// The bytes of hexadecimal digit pairs (an odd last digit is a byte of its own); a pair reads up to its first
// character that is no digit.
QByteArray BytesOfHexPairs(QStringView hex)
{
    QByteArray bytes;
    bytes.reserve((hex.size() + 1) / 2);
    for (qsizetype at = 0; at < hex.size(); at += 2) {
        std::uint32_t number = 0;
        for (const QChar c : hex.mid(at, 2)) {
            const int digit = HexDigitValue(c);
            if (digit < 0) break;
            number = number << 4 | std::uint32_t(digit);
        }
        bytes.append(char(number));
    }
    return bytes;
}

// The split of a path around its credentials: they run from the end of the first "://" to the first "@";
// false when the path has no such part.
bool FindCredentials(const QString& path, qsizetype& begin, qsizetype& end)
{
    const qsizetype separator = path.indexOf(kSchemeSeparator);
    end = path.indexOf(u'@');
    begin = separator + kSchemeSeparator.size();
    return separator >= 0 && end >= begin;
}

} // namespace

CCredentialCipher::CCredentialCipher() : CCredentialCipher(ReadLinkCredentialKey()) {}

CCredentialCipher::CCredentialCipher(const QByteArray& key)
    : m_key(key.isEmpty() ? QByteArray(kDefaultLinkCredentialKey) : key)
{
}

CCredentialCipher::~CCredentialCipher() = default;

const CBlowfish& CCredentialCipher::Cipher() const
{
    if (!m_cipher) m_cipher = std::make_unique<CBlowfish>(m_key);
    return *m_cipher;
}

QByteArray CCredentialCipher::Encipher(const QString& plain) const
{
    return Cipher().EncryptString(LinkTextBytes(plain)).toHex();
}

QString CCredentialCipher::Decipher(const QByteArray& bytes) const
{
    QByteArray plain = Cipher().DecryptString(bytes);
    if (const qsizetype zero = plain.indexOf('\0'); zero >= 0) plain.truncate(zero);
    return LinkTextFromBytes(plain);
}

QString CCredentialCipher::EncipherText(const QString& plain) const
{
    return QString::fromLatin1(Encipher(plain));
}

std::optional<QString> CCredentialCipher::DecipherText(const QString& hex) const
{
    if (hex.size() % (2 * CBlowfish::kBlockBytes) != 0) return std::nullopt;
    for (const QChar c : hex) {
        if (HexDigitValue(c) < 0) return std::nullopt;
    }
    return Decipher(BytesOfHexPairs(hex));
}

QString CCredentialCipher::EncipherPath(const QString& path) const
{
    qsizetype begin = 0;
    qsizetype end = 0;
    if (!FindCredentials(path, begin, end)) return path;
    return path.left(begin) + QString::fromLatin1(Encipher(path.mid(begin, end - begin))) + path.mid(end);
}

QString CCredentialCipher::DecipherPath(const QString& path) const
{
    qsizetype begin = 0;
    qsizetype end = 0;
    if (!FindCredentials(path, begin, end)) return path;
    // Credentials written in plain (a link made by hand): no cipher text holds a character that is no digit.
    const QStringView credentials = QStringView(path).mid(begin, end - begin);
    if (std::any_of(credentials.begin(), credentials.end(), [](QChar c) { return HexDigitValue(c) < 0; }))
        return path;
    return path.left(begin) + Decipher(BytesOfHexPairs(QStringView(path).mid(begin, end - begin))) +
           path.mid(end);
}

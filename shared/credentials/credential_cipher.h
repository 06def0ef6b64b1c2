// CCredentialCipher: enciphers logon credentials with the link credential key (credential_key.h) so that they
// never stand in a link or a shortcut as plain text. A text's link bytes (link_bytes.h), filled with zero
// bytes to whole 8-byte blocks, are enciphered with Blowfish in its string form (shared/cipher/blowfish.h)
// and written as lower-case hexadecimal digit pairs. Deciphering takes the bytes up to the first zero byte,
// so a text that holds a NUL comes back cut there.
//
// Threads: an object is used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class CBlowfish;

class CCredentialCipher {
public:
    // With the machine's link credential key (ReadLinkCredentialKey).
    CCredentialCipher();
    // With the given key bytes (the default key when empty).
    explicit CCredentialCipher(const QByteArray& key);
    ~CCredentialCipher();
    CCredentialCipher(const CCredentialCipher&) = delete;
    CCredentialCipher& operator=(const CCredentialCipher&) = delete;

    // A password (or any logon text) for storing, and one read back. Deciphering refuses a text that is not
    // whole blocks of hexadecimal digit pairs (a value written by hand or by another program).
    QString EncipherText(const QString& plain) const;
    std::optional<QString> DecipherText(const QString& hex) const;

    // A path with the credentials between its first "://" and its first "@" enciphered, and back; a path
    // without both is unchanged. Deciphering reads the digits leniently as links have always been read (an
    // odd last digit a byte of its own); credentials that hold a character that is no hexadecimal digit were
    // written in plain (a link made by hand) and are taken as written.
    QString EncipherPath(const QString& path) const;
    QString DecipherPath(const QString& path) const;

private:
    QByteArray Encipher(const QString& plain) const;
    QString Decipher(const QByteArray& bytes) const;
    const CBlowfish& Cipher() const;

    QByteArray m_key;
    mutable std::unique_ptr<CBlowfish> m_cipher; // keyed on first use: keying costs 521 encipherments
};

// The stored form of FTP passwords. The password's bytes (Windows-1252 when every character has a byte there,
// else UTF-8) are enciphered with CBlowfish::EncryptString; the cipher bytes up to the first zero byte, read
// as Windows-1252 (the five undefined bytes as their C1 code points), are the stored text, as stored settings
// of the original platform hold them. Cipher bytes holding a zero byte cannot be cut there without losing the
// password, and a text with a line break, blanks at either end or quotes around it does not come back whole
// from an INI file: such cipher bytes are stored as kEscapedFormMarker (a character no Windows-1252 byte
// reads as) followed by the hexadecimal digits of all cipher bytes. This is obfuscation: whoever reads the
// settings and the key can read the passwords.
//
// Threads: functions of their arguments only, any thread (the cipher is only read).
#pragma once

#include "shared/cipher/blowfish.h"

#include <QString>
#include <optional>

namespace ftp {

inline constexpr char16_t kEscapedFormMarker = u'\u2400';

// The bytes of a password or key: Windows-1252 when it fits, else UTF-8.
QByteArray passwordBytes(const QString& text);
// The inverse: UTF-8 only when the bytes are valid UTF-8 naming a character outside Windows-1252 (such a
// text is never written in Windows-1252), else Windows-1252.
QString passwordFromBytes(const QByteArray& bytes);

QString storedPasswordForm(const CBlowfish& cipher, const QString& password);
// Nothing when the text is no stored form (an escape form with bad digits).
std::optional<QString> passwordFromStoredForm(const CBlowfish& cipher, const QString& stored);

} // namespace ftp

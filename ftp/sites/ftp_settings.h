// The FTP library's machine settings, below the settings root of HKEY_LOCAL_MACHINE: the key of stored
// passwords ("FtpAccountKey") and the password of anonymous logons ("FtpAnonymousPassword"). Read from the
// registry only, never from a settings bag of a user, an INI file or a shortcut; nothing logs the key.
// Threads: any thread (each call reads the registry, which serialises its own access).
#pragma once

#include <QByteArray>
#include <QString>

// The key when none is set: 13 ASCII characters.
inline constexpr char kDefaultFtpAccountKey[] = "V3lm#ftp&Acct";
inline constexpr char kDefaultAnonymousPassword[] = "anonymous@example.com";

// The key's bytes: Windows-1252 when every character has a byte there, else UTF-8.
QByteArray ReadFtpAccountKey();
QString ReadAnonymousPassword();

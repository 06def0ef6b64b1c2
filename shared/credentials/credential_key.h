// The link credential key: the Blowfish key of the credentials inside a link's path and of the passwords the
// audio sources keep in shortcuts. Every installation that exchanges links or shortcuts must use the same
// key, so it is a machine setting: the text value "LinkCredentialKey" of the settings root below
// HKEY_LOCAL_MACHINE, never read from the user's settings, an INI file or a shortcut, and never written to a
// log. Its bytes are the text's link bytes (link_bytes.h).
#pragma once

#include <QByteArray>

// The key installations use unless their machine setting names another.
inline constexpr char kDefaultLinkCredentialKey[] = "QAL#MIRE#+few widgets";

// The machine setting's bytes; the default when the value is missing, empty or not text.
QByteArray ReadLinkCredentialKey();

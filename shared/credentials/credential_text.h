// Where credentials stand in texts: the user information of a URL ("scheme://user:password@host", found as
// user_information.h says, plain or enciphered as links carry it) and the values that
// RegNames::CredentialValues names. What shows a text to others (a command line, a trace) masks them with one
// fixed text (kMaskedLogon); a settings or shortcut file that holds one is its owner's alone.
//
// Threads: any thread.
#pragma once

#include <QString>
#include <QStringView>

// Masks the user information of every URL in a NUL-terminated text in place: each becomes kMaskedLogon, the
// text after it moves up, and the bytes freed at the end become NULs; a text that would grow is cut at its
// end (a logon shorter than the mask).
void MaskCredentials(char* text);
// The text with the user information of every URL replaced by kMaskedLogon.
QString WithoutCredentials(const QString& text);
// Whether a named value holds a credential: its name is one of the credential values (any case), or its text
// holds a URL with user information.
bool HoldsCredential(QStringView name, QStringView value);

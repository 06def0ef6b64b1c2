// Where credentials stand in texts: the user information of a URL ("scheme://user:password@host": the part
// between "://" and the last "@" before the host ends, plain or enciphered as links carry it) and the values
// that RegNames::CredentialValues names. What shows a text to others (a command line, a trace) masks them; a
// settings or shortcut file that holds one is its owner's alone.
//
// Threads: any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <string_view>

// Calls found(begin, end) for the user information of every URL in a text: from the end of its "://" to the
// last "@" before its host ends (at a slash, a backslash, "?", "#", a double quote or the text's end).
void ForEachUserInformation(std::string_view text, const std::function<void(qsizetype, qsizetype)>& found);
// Masks the user information of every URL in a NUL-terminated text with 'x', in place and keeping its length:
// for the bytes of a program's argument, which every user of the machine reads in /proc/PID/cmdline.
void MaskCredentials(char* text);
// The text with the user information of every URL masked as MaskCredentials does.
QString WithoutCredentials(QString text);
// Whether a named value holds a credential: its name is one of the credential values (any case), or its text
// holds a URL with user information.
bool HoldsCredential(QStringView name, QStringView value);

// Command lines of the control connection: the one check every command builder puts its arguments through,
// the line itself (UTF-8, the protocol's text here) and the form of an outgoing line the Debug event shows.
// Threads: functions of their arguments only, any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace ftp {

enum class ArgumentKind {
    Name, // a path, file or directory name, pattern, host or user: no control character and no DEL
    Text, // a password, account or Quote text: no CR, LF or NUL
};

// 0 when `argument` may go into a command line, else FtpErrUnexpected (20613). A line break in an argument
// would add a command of the sender's choosing (a listing line, an ftp:// path of a link).
long checkArgument(const QString& argument, ArgumentKind kind);

// "VERB argument\r\n" (just "VERB\r\n" for an empty argument). The argument must have passed checkArgument.
QByteArray commandLine(const char* verb, const QString& argument = {});

// The line as the Debug event shows it: the argument of a line beginning "PASS " or "ACCT " (in any case)
// is left out ("PASS \r\n"), so no password reaches a log.
QString debugText(const QByteArray& line);

} // namespace ftp
